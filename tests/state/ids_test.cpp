/*
 * Checks the random event ids and the repair of lists in which ids are missing or repeated. The
 * generator's test can look only at shape and spread, while the repair tests swap the random
 * source for a scripted one, so that clashes happen on demand and the outcome is exact.
 */
#include "state/ids.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace vantreo {
namespace {

TEST(GenerateID, EightLowerCaseHexDigitsFromRandomBytes) {
  std::set<std::string> seen;
  std::set<char> digits;
  for (int i = 0; i < 2000; ++i) {
    const std::string id = generateID();
    ASSERT_EQ(id.size(), 8u);
    for (char c : id) {
      ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << id;
      digits.insert(c);
    }
    seen.insert(id);
  }
  // 2000 draws from 2^32 values: a repeat is rare, many repeats mean no randomness.
  EXPECT_GE(seen.size(), 1995u);
  // 16,000 digits are drawn in all, so a digit that never turns up means the random bytes do not
  // cover their range.
  EXPECT_EQ(digits.size(), 16u);
}

}  // namespace
}  // namespace vantreo

namespace vantreo {
namespace {

// Hands out the given ids in turn, so a test can offer a repeat first.
IdSource scripted(std::vector<std::string> ids) {
  // The position is shared, so a copy of the source goes on where the other stopped instead of
  // starting over. Asking for more ids than were scripted makes at() throw, which fails the test.
  auto next = std::make_shared<std::size_t>(0);
  return [ids = std::move(ids), next] { return ids.at((*next)++); };
}

std::vector<std::string> idsOf(const std::vector<Event>& events) {
  std::vector<std::string> ids;
  for (const Event& e : events) ids.push_back(e.id);
  return ids;
}

TEST(MakeIdsUnique, EventsWithoutOrWithARepeatedIdGetNewOnesAndTheFirstHolderKeepsIt) {
  struct Case {
    const char* name;
    std::vector<std::string> ids;       // as read
    std::vector<std::string> offered;   // what the id source hands out, in turn
    std::vector<std::string> expected;  // after
  };
  // Traced for the fourth row: the first event is offered "dup" and "later", both in use, and
  // takes n1; the second keeps "dup"; the third is offered "later" again and takes n2.
  const Case cases[] = {
      {"unique ids stay", {"a", "b", "c"}, {}, {"a", "b", "c"}},
      {"missing ids", {"", "a", ""}, {"n1", "n2"}, {"n1", "a", "n2"}},
      {"a repeat: the first keeps it", {"dup", "x", "dup", "dup"}, {"n1", "n2"}, {"dup", "x", "n1", "n2"}},
      {"a new id never takes one in use, even by a later event",
       {"", "dup", "dup", "later"},
       {"dup", "later", "n1", "later", "n2"},
       {"n1", "dup", "n2", "later"}},
      {"nor one given to an earlier event", {"", ""}, {"n1", "n1", "n2"}, {"n1", "n2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Event> events;
    for (const std::string& id : c.ids) events.push_back(Event{id, "row " + std::to_string(events.size()), 0, 0, 0});
    makeIdsUnique(events, scripted(c.offered));
    EXPECT_EQ(idsOf(events), c.expected);
    // The names carry the original positions, so this shows that no event was moved, dropped or
    // swapped.
    for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].name, "row " + std::to_string(i));
  }
}

TEST(NewIdAmong, SkipsAnIdInUse) {
  const std::vector<Event> events{{"aaaa0001", "A", 0, 0, 0}, {"aaaa0002", "B", 0, 0, 0}};
  EXPECT_EQ(newIdAmong(events, scripted({"aaaa0002", "aaaa0001", "aaaa0003"})), "aaaa0003");
}

}  // namespace
}  // namespace vantreo
