#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/import_export/imported_events.hpp"
#include "state/records.hpp"
#include "state/zones.hpp"

// What importing a file would do to the schedule. An entry of the file is the same event as one
// of the schedule when the schedule's event has the id the entry's identity gives (the entry's
// UID; for a UID of our own export, the event id inside it); an entry without a match that way
// matches an event of the same name that starts on the same day (in the zone), the nearest in
// time. Each event of the schedule matches at most one entry.
namespace vantreo {

struct ImportPlan {
  std::vector<Event> added;                       // ids from the identities, or empty for a fresh one
  std::vector<std::pair<Event, Event>> changed;   // before and after; after keeps the id
  std::vector<Event> missing;                     // events of the schedule the file does not hold
  std::vector<SkippedEntry> skipped;
  std::size_t unchanged = 0;
};

// The event id an identity stands for: the id inside a UID of our own export ("ID@vantreo",
// percent-decoded), else the identity itself; empty for no identity.
std::string idOfIdentity(std::string_view identity);

ImportPlan planImport(const std::vector<Event>& schedule, const ImportedFile& file, const FixedZone& zone);

// The schedule's events after the plan: changed ones replaced, added ones appended (those without
// an id get one from newId, which must not repeat an id in use), missing ones removed when asked.
std::vector<Event> applyPlan(std::vector<Event> schedule, const ImportPlan& plan, bool removeMissing,
                             const std::function<std::string(const std::set<std::string>& idsInUse)>& newId);

// What the page shows before an import, in the zone's texts.
struct ImportPreview {
  std::string file;  // the file's name
  std::vector<DisplayEvent> added;
  std::vector<std::pair<DisplayEvent, DisplayEvent>> changed;
  std::vector<DisplayEvent> missing;
  std::vector<SkippedEntry> skipped;
};

ImportPreview previewOf(const ImportPlan& plan, const FixedZone& zone, std::string fileName);

}  // namespace vantreo
