/*
 * Keeps one process-wide cap on the bytes a file may take, unlimited until a test sets it.
 */
#include "platform/write_limit.hpp"

#include <atomic>
#include <limits>

#include "platform/platform.hpp"

namespace vantreo::platform {
namespace {

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();
std::atomic<std::uint64_t> limit{kNoLimit};

}  // namespace

void limitWritesForTests(std::optional<std::uint64_t> bytesPerFile) { limit = bytesPerFile.value_or(kNoLimit); }

std::size_t allowedWrite(std::uint64_t written, std::size_t size) {
  const std::uint64_t most = limit.load(std::memory_order_relaxed);
  if (written >= most) return 0;
  // Subtracting avoids overflow in written + size: limit 10, written 8, size 5 gives 2.
  return most - written < size ? static_cast<std::size_t>(most - written) : size;
}

}  // namespace vantreo::platform
