/*
 * Four threads post to a MessageWindowThread at once, and the work must run on the thread that
 * made it; stop() must then drop queued work and refuse more. Posted work runs only while the test
 * thread dispatches messages.
 */
#include "shell/windows/main_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "pump_messages.hpp"

namespace vantreo {
namespace {

TEST(MessageWindowThread, WorkPostedFromOtherThreadsRunsOnTheWindowThreadInOrder) {
  MessageWindowThread window;
  std::vector<int> ran;  // touched on this thread only
  std::atomic<int> wrongThread{0};
  const auto self = std::this_thread::get_id();
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(window.post([&, t, i] {
          if (std::this_thread::get_id() != self) ++wrongThread;
          // Poster and turn in one number: poster 3 at i = 4 gives 3004, and 3004 / 1000 is 3
          // again.
          ran.push_back(t * 1000 + i);
        }));
      }
    });
  }
  for (auto& poster : posters) poster.join();
  ASSERT_TRUE(pumpUntil([&] { return ran.size() == 200; })) << ran.size();
  EXPECT_EQ(wrongThread, 0);
  for (int t = 0; t < 4; ++t) {
    // Order is promised per poster only; work of different posters may interleave.
    int last = -1;
    for (int value : ran) {
      if (value / 1000 != t) continue;
      EXPECT_GT(value, last);
      last = value;
    }
  }
}

TEST(MessageWindowThread, AfterStopWorkIsRefusedAndWhatWasQueuedIsFreedUnrun) {
  MessageWindowThread window;
  auto token = std::make_shared<int>(0);
  bool ran = false;
  ASSERT_TRUE(window.post([token, &ran] { ran = true; }));
  // One owner here, one inside the queued work.
  EXPECT_EQ(token.use_count(), 2);
  window.stop();
  EXPECT_EQ(token.use_count(), 1) << "queued work was not freed";
  EXPECT_FALSE(window.post([token, &ran] { ran = true; }));
  // Refused work must not be kept either.
  EXPECT_EQ(token.use_count(), 1);
  // Dispatches any message the first post left behind; it must find nothing to run.
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace vantreo
