#pragma once

#include <string>

namespace vantreo {

// Eight lower-case hexadecimal digits from four bytes of the OS's cryptographic random source.
std::string generateID();

}  // namespace vantreo
