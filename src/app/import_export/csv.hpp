#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vantreo {

// One CSV field: enclosed in double quotes (inner quotes doubled) when it holds a
// comma, a double quote, a carriage return or a line feed, begins with Unicode
// white space, or is exactly "\."; otherwise as it stands.
std::string csvField(std::string_view field);

// The fields joined by commas, ended by one line feed.
std::string csvRecord(std::initializer_list<std::string_view> fields);

}  // namespace vantreo
