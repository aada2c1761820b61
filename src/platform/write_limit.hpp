#pragma once

#include <cstddef>
#include <cstdint>

// Shared by both platform sources: the write limit that tests set.
namespace vantreo::platform {

// How many of size more bytes a file that already took `written` bytes may take.
std::size_t allowedWrite(std::uint64_t written, std::size_t size);

}  // namespace vantreo::platform
