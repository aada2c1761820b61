#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "state/files.hpp"
#include "state/json_form.hpp"
#include "state/state_manager.hpp"
#include "test_support.hpp"

namespace vantreo {
namespace {

using StateManagerConcurrency = TempDirTest;

bool sortedByStart(const auto& events) {
  return std::is_sorted(events.begin(), events.end(),
                        [](const auto& a, const auto& b) { return a.startTime < b.startTime; });
}

// Mixed changes and reads from several threads while another thread keeps reading the file:
// every save succeeds, every read of the file parses, every view is whole, and the file ends
// equal to the state.
TEST_F(StateManagerConcurrency, FileAlwaysParsesAndEndsEqualToTheState) {
  auto made = StateManager::create(dir);
  ASSERT_TRUE(made);
  StateManager& m = **made;
  m.AddEvent("seed", 0, 60'000, 0);

  constexpr int kWriters = 4;
  constexpr int kOpsPerWriter = 40;
  std::atomic<int> writersLeft{kWriters};
  std::atomic<int> badViews{0};
  std::atomic<int> unparsedFiles{0};
  std::atomic<int> parsedFiles{0};

  std::thread fileReader([&] {
    const auto path = m.stateFilePath();
    while (writersLeft.load() > 0 || parsedFiles.load() == 0) {
      auto text = readFile(path);
      if (!text) {
        continue;  // not written yet
      }
      auto state = parseAppState(*text);
      if (!state || !sortedByStart(state->events)) {
        ++unparsedFiles;
      } else {
        ++parsedFiles;
      }
    }
  });

  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      std::mt19937 rng(static_cast<unsigned>(w) * 7919u + 1u);
      auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
      for (int i = 0; i < kOpsPerWriter; ++i) {
        const CurrentState view = m.GetState();
        if (!sortedByStart(view.events) || view.events.size() > 1000) {
          ++badViews;
        }
        const std::string someId =
            view.events.empty() ? std::string("missing") : view.events[static_cast<std::size_t>(pick(
                                                               static_cast<int>(view.events.size())))].id;
        switch (pick(7)) {
          case 0:
          case 1:
            m.AddEvent("w" + std::to_string(w), pick(100'000) * 1000, pick(120) * 60'000, pick(2));
            break;
          case 2:
            (void)m.UpdateEvent(someId, "moved", pick(100'000) * 1000, 60'000, pick(3));
            break;
          case 3:
            (void)m.DeleteEvent(someId);
            break;
          case 4: {
            Settings s = view.settings;
            s.teamname = "team " + std::to_string(w) + "/" + std::to_string(i);
            s.fontSizes.clock = 1.0 + pick(100) / 10.0;
            m.UpdateSettings(s);
            break;
          }
          case 5:
            (void)m.DuplicateEvent(someId);
            break;
          default:
            (void)m.SetTimezone(pick(2) == 0 ? "UTC+2" : "UTC-5");
            m.SetOffset(pick(10) * 60'000);
        }
        (void)m.ExportState();
      }
      --writersLeft;
    });
  }
  for (auto& t : writers) {
    t.join();
  }
  fileReader.join();

  // A reader holding the file open must never make a save fail (as it would on Windows
  // without shared delete access), even when a later save hides the loss.
  EXPECT_EQ(m.failedSaveCount(), 0u);
  EXPECT_EQ(badViews.load(), 0);
  EXPECT_EQ(unparsedFiles.load(), 0);
  EXPECT_GT(parsedFiles.load(), 0);
  const auto onDisk = parseAppState(readFile(m.stateFilePath()).value());
  ASSERT_TRUE(onDisk) << onDisk.error().message;
  EXPECT_EQ(*onDisk, m.ExportState());
  // No temporary file was left behind by any of the saves.
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(m.stateFilePath().parent_path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace vantreo
