#include "shell/single_instance.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace vantreo {
namespace {

struct FakeInstance : SingleInstance {
  Result<bool> claimAnswer = true;
  Result<void> askAnswer;
  int asked = 0;
  Result<bool> claim() override { return claimAnswer; }
  Result<void> askToPresent() override {
    ++asked;
    return askAnswer;
  }
  void listen(std::function<void(const std::string&)>) override {}
};

TEST(ChooseStart, TheFirstRunsASecondAsksTheFirstAndEnds) {
  struct Case {
    std::string what;
    Result<bool> claim;
    Result<void> ask;
    StartChoice choice;
    int asked;
    std::string line;
  };
  const Case cases[] = {
      {"alone", true, {}, StartChoice::run, 0, ""},
      {"second", false, {}, StartChoice::end, 1, "vantreo: already running; its window is brought to the front\n"},
      {"second, the first cannot be reached", false, fail("connect: connection refused"), StartChoice::end, 1,
       "vantreo: already running; its window could not be brought to the front: connect: connection refused\n"},
      {"cannot tell", fail("open /x/instance.lock: permission denied"), {}, StartChoice::runUnguarded, 0,
       "vantreo: cannot tell whether the board already runs (open /x/instance.lock: permission denied); "
       "starting anyway\n"},
  };
  for (const auto& c : cases) {
    FakeInstance instance;
    instance.claimAnswer = c.claim;
    instance.askAnswer = c.ask;
    std::ostringstream log;
    EXPECT_EQ(chooseStart(instance, log), c.choice) << c.what;
    EXPECT_EQ(instance.asked, c.asked) << c.what;
    EXPECT_EQ(log.str(), c.line) << c.what;
  }
}

}  // namespace
}  // namespace vantreo
