#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "state/zones.hpp"

// Date and time texts of the calendar export.
namespace vantreo {

// "2025-03-07": the year with at least four digits, then month and day with two.
std::string calendarDate(const CivilTime& t);

// "12:30 AM": the hour of the 12-hour clock (midnight and noon are 12) with two digits.
std::string clockTime12(const CivilTime& t);

// "Organizational" for type 1; every other type, unknown ones too, counts as "Track".
std::string_view calendarCategory(std::int64_t type);

}  // namespace vantreo
