#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/other_screens/screens.hpp"
#include "app/app_fixture.hpp"
#include "app/temp_dir.hpp"

namespace vantreo {
namespace {

// Remembers what it was asked to do; fails to serve on the port in busyPort.
class FakeServing : public ScreenServing {
 public:
  std::vector<std::string> calls;
  std::int64_t busyPort = -1;
  std::vector<std::string> published;

  Result<void> serve(std::int64_t port, const std::string& key) override {
    calls.push_back("serve " + std::to_string(port) + " " + key);
    if (port == busyPort) return fail("Port " + std::to_string(port) + " is in use");
    return {};
  }
  void stop() override { calls.push_back("stop"); }
  void publish(std::string board) override { published.push_back(std::move(board)); }
  std::int64_t connectedScreens() override { return 3; }
  std::vector<std::string> hostAddresses() override { return {"127.0.0.1", "192.168.1.20"}; }
  QrPicture qrCode(const std::string& text) override { return {"qr of " + text, 29}; }
};

const std::string goodKey = "0123456789abcdef0123456789abcdef01234567";

class ScreensTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir.path() / "vantreo" / "screens.json"; }
  TempDir dir;
  FakeServing serving;
  Screens screens;
};

TEST_F(ScreensTest, WithoutAFileItIsOffAndServesNothing) {
  screens.start(serving, file());
  const ScreensStatus status = screens.status();
  EXPECT_FALSE(status.enabled);
  EXPECT_EQ(status.port, 47100);
  EXPECT_TRUE(status.addresses.empty());
  EXPECT_EQ(serving.calls, std::vector<std::string>{"stop"});
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(ScreensTest, AnEnabledFileServesAtOnce) {
  ASSERT_TRUE(writeScreensConfig(file(), ScreensConfig{true, 47111, goodKey}));
  screens.start(serving, file());
  EXPECT_EQ(serving.calls, std::vector<std::string>{"serve 47111 " + goodKey});
  const ScreensStatus status = screens.status();
  EXPECT_TRUE(status.enabled);
  EXPECT_EQ(status.addresses, std::vector<std::string>{"http://192.168.1.20:47111/board/" + goodKey});
  EXPECT_EQ(status.connected, 3);
  EXPECT_EQ(status.qrSize, 29);
  EXPECT_EQ(status.qrPath, "qr of http://192.168.1.20:47111/board/" + goodKey);
}

TEST_F(ScreensTest, AnUnreadableFileMeansOffWithOneLineAndIsReplacedAtTheNextChange) {
  std::filesystem::create_directories(file().parent_path());
  writeText(file(), "{\"enabled\": true, \"port\": \"x\"");
  std::ostringstream captured;
  auto* old = std::cerr.rdbuf(captured.rdbuf());
  screens.start(serving, file());
  std::cerr.rdbuf(old);
  const std::string line = captured.str();
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  EXPECT_NE(line.find(file().string()), std::string::npos) << line;
  EXPECT_FALSE(screens.status().enabled);
  EXPECT_TRUE(serving.calls.empty());

  auto changed = screens.configure(true, 47120);
  ASSERT_TRUE(changed) << changed.error().message;
  auto read = readScreensConfig(file());
  ASSERT_TRUE(read && read->has_value()) << (read ? "" : read.error().message);
  EXPECT_TRUE((*read)->enabled);
  EXPECT_EQ((*read)->port, 47120);
  EXPECT_TRUE(isScreensKey((*read)->key));
}

TEST_F(ScreensTest, SwitchingOnMakesAKeyKeepsItAndSwitchingOffStops) {
  screens.start(serving, file());
  auto on = screens.configure(true, 47100);
  ASSERT_TRUE(on);
  const std::string key = readScreensConfig(file())->value().key;
  ASSERT_TRUE(isScreensKey(key));
  auto off = screens.configure(false, 47100);
  ASSERT_TRUE(off);
  EXPECT_FALSE(off->enabled);
  EXPECT_TRUE(off->addresses.empty());
  ASSERT_TRUE(screens.configure(true, 47100));
  EXPECT_EQ(readScreensConfig(file())->value().key, key);
  EXPECT_EQ(serving.calls, (std::vector<std::string>{"stop", "serve 47100 " + key, "stop", "serve 47100 " + key}));
}

TEST_F(ScreensTest, ABusyPortIsShownAsTheErrorAndKeptAsTheChoice) {
  serving.busyPort = 47100;
  screens.start(serving, file());
  auto on = screens.configure(true, 47100);
  ASSERT_TRUE(on);
  EXPECT_EQ(on->error, "Port 47100 is in use");
  EXPECT_TRUE(on->addresses.empty());
  EXPECT_TRUE(readScreensConfig(file())->value().enabled);
  // Another port clears the error.
  auto moved = screens.configure(true, 47101);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->error, "");
  EXPECT_EQ(moved->addresses.size(), 1u);
}

TEST_F(ScreensTest, AnInvalidPortIsRefusedAndChangesNothing) {
  screens.start(serving, file());
  for (std::int64_t port : {0, -1, 65536}) {
    auto refused = screens.configure(true, port);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "the port must be a whole number from 1 to 65535");
  }
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(ScreensTest, ANewAddressHasANewKeyAndRestartsServingWithIt) {
  screens.start(serving, file());
  ASSERT_TRUE(screens.configure(true, 47100));
  const std::string oldKey = readScreensConfig(file())->value().key;
  auto renewed = screens.renewKey();
  ASSERT_TRUE(renewed);
  const std::string newKey = readScreensConfig(file())->value().key;
  EXPECT_NE(newKey, oldKey);
  EXPECT_EQ(serving.calls.back(), "serve 47100 " + newKey);
  EXPECT_EQ(renewed->addresses.front(), "http://192.168.1.20:47100/board/" + newKey);
}

TEST_F(ScreensTest, PublishedBoardsReachTheServerAlsoWhileOff) {
  screens.start(serving, file());
  screens.publish("{}");
  EXPECT_EQ(serving.published, std::vector<std::string>{"{}"});
}

TEST(ScreenAddresses, IPv4FirstThenIPv6AndLoopbackOnlyWhenNothingElse) {
  const std::string k = "K";
  EXPECT_EQ(screenAddresses({"::1", "fe80::1", "2001:db8::5", "127.0.0.1", "10.0.0.7"}, 47100, k),
            (std::vector<std::string>{"http://10.0.0.7:47100/board/K", "http://[2001:db8::5]:47100/board/K"}));
  EXPECT_EQ(screenAddresses({"127.0.0.1", "::1", "fe80::2"}, 8080, k),
            (std::vector<std::string>{"http://127.0.0.1:8080/board/K", "http://[::1]:8080/board/K"}));
  EXPECT_TRUE(screenAddresses({}, 8080, k).empty());
}

}  // namespace
}  // namespace vantreo
