#include "state/ids.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "platform/platform.hpp"

namespace vantreo {

std::string generateID() {
  unsigned char bytes[4];
  if (!platform::randomBytes(bytes, sizeof bytes)) {
    // No random source at all is a broken system, not an expected failure.
    std::fputs("vantreo: no cryptographic random source\n", stderr);
    std::abort();
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(8);
  for (unsigned char b : bytes) {
    id += kHex[b >> 4];
    id += kHex[b & 0xF];
  }
  return id;
}

std::string newIdAmong(const std::vector<Event>& events, const IdSource& make) {
  while (true) {
    std::string id = make();
    if (std::none_of(events.begin(), events.end(), [&](const Event& e) { return e.id == id; })) return id;
  }
}

void makeIdsUnique(std::vector<Event>& events, const IdSource& make) {
  std::unordered_set<std::string> inUse;
  for (const Event& e : events) inUse.insert(e.id);
  std::unordered_set<std::string> seen;
  for (Event& e : events) {
    if (!e.id.empty() && seen.insert(e.id).second) continue;
    // A new id must not take the id of a later event either, which keeps its own.
    std::string id;
    do {
      id = make();
    } while (inUse.contains(id));
    inUse.insert(id);
    seen.insert(id);
    e.id = std::move(id);
  }
}

}  // namespace vantreo
