#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_fixture.hpp"
#include "shell/screen_server.hpp"

namespace vantreo {
namespace {

// What happened at the end of the window, in order, from any thread.
struct Order {
  std::mutex mutex;
  std::vector<std::string> seen;
  void note(std::string what) {
    std::lock_guard lock(mutex);
    seen.push_back(std::move(what));
  }
};

struct NotedServing : ScreenServing {
  Order& order;
  explicit NotedServing(Order& o) : order(o) {}
  Result<void> serve(std::int64_t, const std::string&) override { return {}; }
  void stop() override { order.note("other screens stopped"); }
  void publish(std::string) override {}
  std::int64_t connectedScreens() override { return 0; }
  bool listening() override { return false; }
  std::vector<platform::HostAddress> hostAddresses() override { return {}; }
  QrPicture qrCode(const std::string&) override { return {}; }
};

struct NotedAwake : DisplayAwake {
  Order& order;
  explicit NotedAwake(Order& o) : order(o) {}
  void hold() override { order.note("display held"); }
  void release() override { order.note("display released"); }
};

struct StillPlacer : WindowPlacer {
  void apply(const Placement&, const std::vector<Monitor>&) override {}
  void setFullscreen(bool, int) override {}
};

struct NoAutostart : Autostart {
  bool enabled() override { return false; }
  Result<void> enable() override { return fail("no"); }
  Result<void> disable() override { return {}; }
  Result<void> refresh() override { return {}; }
  std::string uninstalledProgram() override { return {}; }
};

using WindowEndTest = AppTest;

// Both shells end their window with finishWindow: a call still writing a file ends first, then the
// garage screen's controller lets the display sleep, and only then do other screens stop. A call
// that may be abandoned is not waited for.
TEST_F(WindowEndTest, ACallThatMustFinishEndsThenTheGarageScreenFinishesThenOtherScreensStop) {
  Order order;
  NotedServing serving(order);
  NotedAwake awake(order);
  StillPlacer placer;
  NoAutostart autostart;
  std::ostringstream log;
  GarageWindowController screen(std::nullopt, placer, awake, autostart, log);
  screen.start({Monitor{"eDP-1", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1, true}});
  app->startScreens(serving);
  order.seen.clear();

  CallTracker calls;
  calls.begin(AtClose::Abandon);  // never ends
  calls.begin(AtClose::Finish);
  std::thread writing([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    order.note("call finished");
    calls.end(AtClose::Finish);
  });
  finishWindow(*app, calls, screen);
  writing.join();
  EXPECT_EQ(order.seen, (std::vector<std::string>{"call finished", "display released", "other screens stopped"}));
}

}  // namespace
}  // namespace vantreo
