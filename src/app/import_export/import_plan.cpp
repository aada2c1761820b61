/*
 * Works out what an imported file would change in the schedule, and carries it out as a separate
 * step. planImport pairs file entries with schedule events and sorts the outcome into added,
 * changed, missing and unchanged; previewOf turns that plan into display texts, and applyPlan
 * builds the new event list from it. The first two leave the schedule as it is, so a plan can be
 * shown before it is applied. applyPlan finds changed events by comparing them whole, so it needs
 * the same schedule the plan was made from.
 */
#include "app/import_export/import_plan.hpp"

#include <cstdint>
#include <optional>
#include <set>

namespace vantreo {
namespace {

constexpr std::string_view kOwnUidSuffix = "@vantreo";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Undoes the encoding of our own UIDs: "a%20b" gives "a b", as 2 * 16 + 0 is 32, a space. A "%"
// without two hex digits after it fails the whole text, and idOfIdentity then keeps the raw
// identity.
std::optional<std::string> percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// A calendar day as one comparable number: 5 March 2024 gives 20240305. An instant can fall on
// different days in different zones, so both sides of a comparison need the same zone.
std::int64_t dayOf(std::int64_t ms, const FixedZone& zone) {
  const CivilTime t = civilTime(ms, zone);
  return t.year * 10000 + t.month * 100 + t.day;
}

}  // namespace

std::string idOfIdentity(std::string_view identity) {
  // "~N" marks an export of an event without an id or with a repeated one: not an id.
  if (identity.size() > kOwnUidSuffix.size() && identity.ends_with(kOwnUidSuffix)) {
    const std::string_view encoded = identity.substr(0, identity.size() - kOwnUidSuffix.size());
    if (encoded.find('~') == std::string_view::npos) {
      if (auto id = percentDecoded(encoded); id && !id->empty()) return *id;
    }
  }
  return std::string(identity);
}

ImportPlan planImport(const std::vector<Event>& schedule, const ImportedFile& file, const FixedZone& zone) {
  ImportPlan plan;
  plan.skipped = file.skipped;
  // taken marks the schedule events already paired, and match holds each entry's partner. Both are
  // set together, which keeps the pairing one to one.
  std::vector<bool> taken(schedule.size(), false);
  std::vector<std::optional<std::size_t>> match(file.events.size());

  // By identity first, so a moved session is never taken by another entry's name and day.
  for (std::size_t e = 0; e < file.events.size(); ++e) {
    const std::string id = idOfIdentity(file.events[e].identity);
    if (id.empty()) continue;
    for (std::size_t s = 0; s < schedule.size(); ++s) {
      if (!taken[s] && schedule[s].id == id) {
        match[e] = s;
        taken[s] = true;
        break;
      }
    }
  }
  // Entries left over choose in file order among the events still free. On equal distance the
  // event that stands first in the schedule stays, as only a smaller distance replaces it.
  for (std::size_t e = 0; e < file.events.size(); ++e) {
    if (match[e]) continue;
    const Event& entry = file.events[e].event;
    std::optional<std::size_t> best;
    for (std::size_t s = 0; s < schedule.size(); ++s) {
      if (taken[s] || schedule[s].name != entry.name) continue;
      if (dayOf(schedule[s].startTime, zone) != dayOf(entry.startTime, zone)) continue;
      const auto distance = [&](std::size_t i) {
        const std::int64_t d = schedule[i].startTime - entry.startTime;
        return d < 0 ? -d : d;
      };
      if (!best || distance(s) < distance(*best)) best = s;
    }
    if (best) {
      match[e] = best;
      taken[*best] = true;
    }
  }

  std::set<std::string> idsInUse;
  for (const Event& event : schedule) idsInUse.insert(event.id);
  for (std::size_t e = 0; e < file.events.size(); ++e) {
    Event entry = file.events[e].event;
    if (match[e]) {
      const Event& before = schedule[*match[e]];
      entry.id = before.id;
      // Only the four fields a file carries are copied. Whatever else the event holds stays as it
      // was and cannot make it count as changed.
      Event after = before;
      after.name = entry.name;
      after.startTime = entry.startTime;
      after.duration = entry.duration;
      after.type = entry.type;
      if (after == before) {
        ++plan.unchanged;
      } else {
        plan.changed.emplace_back(before, std::move(after));
      }
      continue;
    }
    const std::string id = idOfIdentity(file.events[e].identity);
    // insert reports failure for an id already present, so the second of two added entries with
    // the same identity is left without an id, and applyPlan asks newId for one.
    entry.id = !id.empty() && idsInUse.insert(id).second ? id : std::string();
    plan.added.push_back(std::move(entry));
  }
  for (std::size_t s = 0; s < schedule.size(); ++s) {
    if (!taken[s]) plan.missing.push_back(schedule[s]);
  }
  return plan;
}

std::vector<Event> applyPlan(std::vector<Event> schedule, const ImportPlan& plan, bool removeMissing,
                             const std::function<std::string(const std::set<std::string>& idsInUse)>& newId) {
  std::set<std::string> removed;
  if (removeMissing) {
    for (const Event& event : plan.missing) removed.insert(event.id);
  }
  std::vector<Event> events;
  events.reserve(schedule.size() + plan.added.size());
  for (Event& event : schedule) {
    if (removed.contains(event.id)) continue;
    for (const auto& [before, after] : plan.changed) {
      if (before == event) {
        event = after;
        break;
      }
    }
    events.push_back(std::move(event));
  }
  std::set<std::string> idsInUse;
  for (const Event& event : events) idsInUse.insert(event.id);
  for (const Event& event : plan.added) {
    Event added = event;
    // Each id joins the set before the next event is handled, so that newId sees the ids it has
    // just given out.
    if (added.id.empty() || idsInUse.contains(added.id)) added.id = newId(idsInUse);
    idsInUse.insert(added.id);
    events.push_back(std::move(added));
  }
  return events;
}

ImportPreview previewOf(const ImportPlan& plan, const FixedZone& zone, std::string fileName) {
  ImportPreview preview;
  preview.file = std::move(fileName);
  for (const Event& event : plan.added) preview.added.push_back(toDisplayEvent(event, zone));
  for (const auto& [before, after] : plan.changed) {
    preview.changed.emplace_back(toDisplayEvent(before, zone), toDisplayEvent(after, zone));
  }
  for (const Event& event : plan.missing) preview.missing.push_back(toDisplayEvent(event, zone));
  preview.skipped = plan.skipped;
  return preview;
}

}  // namespace vantreo
