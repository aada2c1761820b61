#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "state/records.hpp"

// What a timetable file holds, as the calendar and CSV readers give it.
namespace vantreo {

struct ImportedEvent {
  // The entry's identity across imports: the calendar's UID (with the RECURRENCE-ID of a listed
  // instance); empty when the file gives none (CSV, or a calendar entry without UID).
  std::string identity;
  // Name, start, duration and type; the id is left empty.
  Event event;
};

// An entry of the file that is not imported, and why.
struct SkippedEntry {
  std::string entry;
  std::string reason;
  bool operator==(const SkippedEntry&) const = default;
};

struct ImportedFile {
  std::vector<ImportedEvent> events;
  std::vector<SkippedEntry> skipped;
};

// Files larger than this are refused before they are read whole.
inline constexpr std::size_t maxImportBytes = 5 * 1024 * 1024;

}  // namespace vantreo
