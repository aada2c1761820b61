// The state file: read at start by the state manager, which fills in the defaults.
#include <fstream>

#include "check.hpp"
#include "scratch_dir.hpp"
#include "state/json_form.hpp"
#include "state/state_manager.hpp"

namespace {

using namespace vantreo;

constexpr std::int64_t kNow = 1741334400000;  // 2025-03-07 08:00 UTC

void writeStateFile(std::string_view text) {
  const auto folder = fuzz::scratchDir() / "vantreo";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "state.json", std::ios::binary | std::ios::trunc).write(text.data(), text.size());
}

AppState loadThroughManager(std::string_view text) {
  writeStateFile(text);
  auto manager = StateManager::create(fuzz::scratchDir(), [] { return kNow; });
  FUZZ_CHECK(manager.has_value(), "the state manager could not start");
  // What the page asks for first: every event formatted in the schedule's zone.
  auto answer = serialize((*manager)->GetState(), JsonStyle::Compact);
  FUZZ_CHECK(answer.has_value(), "the page's first answer cannot be written");
  FUZZ_CHECK(parseJsonText(*answer).has_value(), "the page's first answer is not JSON");
  return (*manager)->ExportState();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text = fuzz::textOf(data, size);
  fuzz::checkRoundTrip(text, parseAppState, [](const AppState& s) { return serialize(s); });

  // The loaded state, saved and loaded again, is the same: the defaults fill in once and for all.
  if (!parseAppState(text)) return 0;
  const AppState loaded = loadThroughManager(text);
  auto saved = serialize(loaded);
  FUZZ_CHECK(saved.has_value(), "the loaded state cannot be saved");
  const AppState reloaded = loadThroughManager(*saved);
  FUZZ_CHECK(reloaded == loaded, "saved and loaded again, the state differs");
  return 0;
}
