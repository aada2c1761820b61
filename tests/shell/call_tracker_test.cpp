#include "shell/call_tracker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace vantreo {
namespace {

// A hang must fail the test, not stall the run; the deadline is far above any real wait.
constexpr auto kDeadline = std::chrono::seconds(20);

TEST(CallTracker, ClosingWaitsForAWritingCallButNotForAnAbandonedOne) {
  CallTracker calls;
  calls.begin(AtClose::Abandon);  // a logo read from a FIFO: never ends
  calls.begin(AtClose::Finish);   // a save still writing
  std::atomic<bool> saved{false};
  std::promise<void> letSaveFinish;
  std::thread save([&, go = letSaveFinish.get_future()]() mutable {
    go.wait();
    saved = true;
    calls.end(AtClose::Finish);
  });

  auto closing = std::async(std::launch::async, [&] { calls.waitForCallsThatMustFinish(); });
  EXPECT_EQ(closing.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
      << "closing went on while a save was running";
  letSaveFinish.set_value();
  ASSERT_EQ(closing.wait_for(kDeadline), std::future_status::ready) << "closing waited for the abandoned call";
  EXPECT_TRUE(saved);
  EXPECT_EQ(calls.count(AtClose::Abandon), 1u);
  EXPECT_EQ(calls.count(AtClose::Finish), 0u);
  save.join();
}

TEST(CallTracker, NothingRunningOrOnlyAbandonedCallsCloseAtOnce) {
  CallTracker calls;
  auto idle = std::async(std::launch::async, [&] { calls.waitForCallsThatMustFinish(); });
  ASSERT_EQ(idle.wait_for(kDeadline), std::future_status::ready);

  for (int i = 0; i < 3; ++i) calls.begin(AtClose::Abandon);
  calls.begin(AtClose::Finish);
  calls.end(AtClose::Finish);
  auto onlyAbandoned = std::async(std::launch::async, [&] { calls.waitForCallsThatMustFinish(); });
  ASSERT_EQ(onlyAbandoned.wait_for(kDeadline), std::future_status::ready);
  EXPECT_EQ(calls.count(AtClose::Abandon), 3u);
}

// Many calls of both kinds ending on their own threads: closing returns only after the last
// writing call ended, whatever the order.
TEST(CallTracker, ClosingReturnsAfterTheLastOfManyWritingCalls) {
  CallTracker calls;
  constexpr int kWriters = 16;
  std::atomic<int> ended{0};
  std::promise<void> go;
  std::shared_future<void> start = go.get_future().share();
  std::vector<std::thread> threads;
  for (int i = 0; i < kWriters; ++i) {
    calls.begin(AtClose::Finish);
    calls.begin(AtClose::Abandon);
    threads.emplace_back([&, start] {
      start.wait();
      calls.end(AtClose::Abandon);
      ++ended;
      calls.end(AtClose::Finish);
    });
  }
  auto closing = std::async(std::launch::async, [&] {
    calls.waitForCallsThatMustFinish();
    return ended.load();
  });
  go.set_value();
  ASSERT_EQ(closing.wait_for(kDeadline), std::future_status::ready);
  EXPECT_EQ(closing.get(), kWriters);
  for (auto& t : threads) t.join();
}

}  // namespace
}  // namespace vantreo
