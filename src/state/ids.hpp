#pragma once

#include <functional>
#include <string>
#include <vector>

#include "state/records.hpp"

namespace vantreo {

// Eight lower-case hexadecimal digits from four bytes of the OS's cryptographic random source.
std::string generateID();

// Where new ids come from; tests replace it to force a repeat.
using IdSource = std::function<std::string()>;

// A new id, made as generateID makes one, that none of the events carries.
std::string newIdAmong(const std::vector<Event>& events, const IdSource& make = generateID);

// Every row of the schedule is addressed by its id, so an event read without one, or with one
// an earlier event already carries, gets a new id. The first holder of an id keeps it.
void makeIdsUnique(std::vector<Event>& events, const IdSource& make = generateID);

}  // namespace vantreo
