#include "shell/windows/display_awake.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace vantreo {
namespace {

// Records each request and the thread that made it.
struct Recorder {
  std::mutex lock;
  std::vector<EXECUTION_STATE> states;
  std::vector<std::thread::id> threads;

  ExecutionStateAwake::Setter setter() {
    return [this](EXECUTION_STATE state) {
      std::lock_guard guard(lock);
      states.push_back(state);
      threads.push_back(std::this_thread::get_id());
      return static_cast<EXECUTION_STATE>(ES_CONTINUOUS);
    };
  }
};

TEST(ExecutionStateAwake, RequestsOutliveTheShortThreadsThatAskForThem) {
  Recorder recorder;
  {
    ExecutionStateAwake awake(recorder.setter());
    // The page's calls come on threads that end right after.
    std::thread([&] { awake.hold(); }).join();
    std::thread([&] { awake.hold(); }).join();
    ASSERT_EQ(recorder.states, std::vector<EXECUTION_STATE>{ExecutionStateAwake::holding});
    std::thread([&] { awake.release(); }).join();
    std::thread([&] { awake.hold(); }).join();
  }
  // Held again when the object went: released on the way out.
  EXPECT_EQ(recorder.states, (std::vector<EXECUTION_STATE>{ExecutionStateAwake::holding, ExecutionStateAwake::released,
                                                           ExecutionStateAwake::holding, ExecutionStateAwake::released}));
  // One thread made every request, and it was none of the callers (they ended at once).
  for (const auto& id : recorder.threads) EXPECT_EQ(id, recorder.threads.front());
  EXPECT_NE(recorder.threads.front(), std::this_thread::get_id());
}

TEST(ExecutionStateAwake, TheSystemHoldsTheDisplayUntilReleased) {
  // The real call; each answer is the state before it. The release must find the display
  // and the system held by the request made for hold.
  std::vector<EXECUTION_STATE> before;
  ExecutionStateAwake awake([&](EXECUTION_STATE state) {
    const EXECUTION_STATE previous = ::SetThreadExecutionState(state);
    before.push_back(previous);
    return previous;
  });
  awake.hold();
  ASSERT_EQ(before.size(), 1u);
  EXPECT_NE(before[0], 0u) << "SetThreadExecutionState failed";
  awake.release();
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before[1] & ExecutionStateAwake::holding, ExecutionStateAwake::holding);
  EXPECT_EQ(ExecutionStateAwake::holding & ES_DISPLAY_REQUIRED, static_cast<EXECUTION_STATE>(ES_DISPLAY_REQUIRED));
}

TEST(ExecutionStateAwake, NotHeldMeansNothingAskedOrReleased) {
  Recorder recorder;
  {
    ExecutionStateAwake awake(recorder.setter());
    awake.release();
  }
  EXPECT_TRUE(recorder.states.empty());
}

}  // namespace
}  // namespace vantreo
