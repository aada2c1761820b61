#pragma once

#include <string>
#include <string_view>

namespace vantreo {

// UTF-8 <-> UTF-16 for the system's wide-character calls.
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

}  // namespace vantreo
