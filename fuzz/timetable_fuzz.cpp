// Timetable files to import: calendar files and CSV, and the comparison with a schedule.
#include <algorithm>
#include <string>

#include "app/import_export/calendar_reader.hpp"
#include "app/import_export/event_csv_reader.hpp"
#include "app/import_export/event_ics.hpp"
#include "app/import_export/import_plan.hpp"
#include "check.hpp"
#include "state/zones.hpp"

namespace {

using namespace vantreo;

bool printableAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

void checkFile(const ImportedFile& file, const FixedZone& zone) {
  for (const ImportedEvent& imported : file.events) {
    FUZZ_CHECK(imported.event.duration >= 0, "an imported event ends before it starts");
    FUZZ_CHECK(imported.event.id.empty(), "a reader made up an id");
    FUZZ_CHECK(imported.event.type == kTrackEvent || imported.event.type == kOrgaEvent, "an unknown type");
  }
  for (const SkippedEntry& skipped : file.skipped) FUZZ_CHECK(!skipped.reason.empty(), "left out without a reason");

  // Against a schedule that holds the first half of the file's events: every entry is added,
  // changed or unchanged, every event of the schedule is matched or missing, once each.
  std::vector<Event> schedule;
  for (std::size_t i = 0; i < file.events.size() / 2; ++i) {
    Event event = file.events[i].event;
    event.id = "s" + std::to_string(i);
    schedule.push_back(event);
  }
  const ImportPlan plan = planImport(schedule, file, zone);
  FUZZ_CHECK(plan.added.size() + plan.changed.size() + plan.unchanged == file.events.size(), "an entry got lost");
  FUZZ_CHECK(plan.missing.size() + plan.changed.size() + plan.unchanged == schedule.size(), "an event got lost");
  const std::vector<Event> applied =
      applyPlan(schedule, plan, false, [n = 0](const std::set<std::string>&) mutable { return "n" + std::to_string(++n); });
  FUZZ_CHECK(applied.size() == schedule.size() + plan.added.size(), "applying lost or doubled events");
}

}  // namespace

// Input: one byte choosing the reader (even: calendar, odd: CSV) and the zone's hour, then the file.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size == 0) return 0;
  const bool csv = (data[0] & 1) != 0;
  const FixedZone zone = parseUtcOffset("UTC" + std::string((data[0] >> 1) % 2 ? "+" : "-") +
                                        std::to_string((data[0] >> 2) % 13));
  const std::string_view text = fuzz::textOf(data + 1, size - 1);

  const auto file = csv ? readEventCsv(text, zone) : readCalendar(text, zone);
  if (!file) {
    FUZZ_CHECK(!file.error().message.empty(), "a failure without a message");
    return 0;
  }
  checkFile(*file, zone);

  // What the calendar reader read, our writer writes and the reader reads back the same.
  if (!csv) {
    std::string written = eventIcsHeader("Fuzz");
    std::vector<const ImportedEvent*> kept;
    for (const ImportedEvent& imported : file->events) {
      const DisplayEvent shown = toDisplayEvent(imported.event, zone);
      const auto record = eventIcsRecord(shown, "f" + std::to_string(kept.size()) + "@vantreo", "20260101T000000Z");
      if (!record) continue;
      written += *record;
      kept.push_back(&imported);
    }
    written += eventIcsFooter();
    const auto again = readCalendar(written, zone);
    FUZZ_CHECK(again.has_value(), "our own export of what was read does not read back");
    FUZZ_CHECK(again->events.size() == kept.size(), "our own export lost events on the way back");
    for (std::size_t i = 0; i < kept.size(); ++i) {
      const Event& before = kept[i]->event;
      const Event& after = again->events[i].event;
      FUZZ_CHECK(after.startTime == before.startTime, "a start changed on the way back");
      FUZZ_CHECK(after.duration == before.duration, "a duration changed on the way back");
      FUZZ_CHECK(after.type == before.type, "a type changed on the way back");
      if (printableAscii(before.name)) FUZZ_CHECK(after.name == before.name, "a name changed on the way back");
    }
  }
  return 0;
}
