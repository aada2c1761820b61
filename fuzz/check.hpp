#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

// A broken promise of the code under test: report it and abort, so libFuzzer keeps the input.
#define FUZZ_CHECK(condition, what)                                                        \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "%s:%d: check failed: %s (%s)\n", __FILE__, __LINE__, #condition, \
                   what);                                                                  \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)

namespace vantreo::fuzz {

inline std::string_view textOf(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// What is read, written and read again is equal; written twice it is byte-identical.
// A record that was read but cannot be written is a finding too: the next save would be lost.
template <typename Parse, typename Write>
void checkRoundTrip(std::string_view text, Parse parse, Write write) {
  auto first = parse(text);
  if (!first) return;
  auto written = write(*first);
  FUZZ_CHECK(written.has_value(), "a record that was read cannot be written");
  auto second = parse(*written);
  FUZZ_CHECK(second.has_value(), "the written text does not read back");
  FUZZ_CHECK(*second == *first, "the record read back differs");
  auto again = write(*second);
  FUZZ_CHECK(again.has_value(), "the record read back cannot be written");
  FUZZ_CHECK(*again == *written, "written twice, the texts differ");
}

}  // namespace vantreo::fuzz
