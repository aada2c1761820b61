/*
 * Checks the part that joins the settings file, the server and the status shown to the operator.
 * The fixture hands Screens a fake server and a path in a temporary folder; the tests then switch
 * sharing, renew the key or choose an address, and look at three places: the calls the fake
 * recorded, the file, and the returned status. Keys are made at random, so tests read them back
 * from the file before they build the expected addresses. The last tests check the ranking of the
 * computer's addresses alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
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
  // Holds serve and stop as text in the order they came. Boards go to a list of their own, so
  // publishing does not disturb the exact comparisons of this one.
  std::vector<std::string> calls;
  // No valid port is -1, so by default no port is busy.
  std::int64_t busyPort = -1;
  std::vector<std::string> published;
  // Set by hand in a test; serve does not change it. That lets a test act out a server that got
  // its port later.
  bool listens = false;
  // The three flags after the interface name are default route, loopback and tunnel, in that
  // order. Only the second address can be reached from another device.
  std::vector<platform::HostAddress> addresses{{"127.0.0.1", "lo", false, true, false},
                                              {"192.168.1.20", "eth0", true, false, false}};

  Result<void> serve(std::int64_t port, const std::string& key) override {
    // Noted before the port is checked, so a failed attempt is in the list as well.
    calls.push_back("serve " + std::to_string(port) + " " + key);
    if (port == busyPort) return fail("Port " + std::to_string(port) + " is in use");
    return {};
  }
  void stop() override { calls.push_back("stop"); }
  void publish(std::string board) override { published.push_back(std::move(board)); }
  std::int64_t connectedScreens() override { return 3; }
  bool listening() override { return listens; }
  std::vector<platform::HostAddress> hostAddresses() override { return addresses; }
  QrPicture qrCode(const std::string& text) override { return {"qr of " + text, 29}; }
};

const std::string goodKey = "0123456789abcdef0123456789abcdef01234567";

class ScreensTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir.path() / "vantreo" / "screens.json"; }
  // Members are destroyed in reverse order, so screens goes first, then the serving it was given,
  // and the folder last. Keep this order.
  TempDir dir;
  FakeServing serving;
  Screens screens;
};

// Off is still passed on: starting without a file calls stop once. The default port 47100 is only
// shown, since merely starting must not write a file.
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
  ASSERT_TRUE(writeScreensConfig(file(), ScreensConfig{true, 47111, goodKey, ""}));
  screens.start(serving, file());
  EXPECT_EQ(serving.calls, std::vector<std::string>{"serve 47111 " + goodKey});
  const ScreensStatus status = screens.status();
  EXPECT_TRUE(status.enabled);
  // The loopback address is left out because a better one exists. The 3 and the 29 below are the
  // fake's fixed answers, which shows that the status asks the server for them.
  EXPECT_EQ(status.addresses, std::vector<std::string>{"http://192.168.1.20:47111/board/" + goodKey});
  EXPECT_EQ(status.connected, 3);
  EXPECT_EQ(status.qrSize, 29);
  EXPECT_EQ(status.qrPath, "qr of http://192.168.1.20:47111/board/" + goodKey);
}

TEST_F(ScreensTest, AnUnreadableFileMeansOffWithOneLineAndIsReplacedAtTheNextChange) {
  std::filesystem::create_directories(file().parent_path());
  writeText(file(), "{\"enabled\": true, \"port\": \"x\"");
  std::ostringstream captured;
  // Swaps the buffer of cerr to catch the output. It must be put back right after the start,
  // before captured goes away.
  auto* old = std::cerr.rdbuf(captured.rdbuf());
  screens.start(serving, file());
  std::cerr.rdbuf(old);
  const std::string line = captured.str();
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  EXPECT_NE(line.find(file().string()), std::string::npos) << line;
  EXPECT_FALSE(screens.status().enabled);
  // Unlike a missing file, an unreadable one leads to no call at all, not even stop.
  EXPECT_TRUE(serving.calls.empty());

  // The broken text held no usable key, so switching on has to make a new one and write a whole
  // record over it.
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
  // The same key in both serve calls shows that switching off does not throw it away, so addresses
  // already handed out work again.
  EXPECT_EQ(serving.calls, (std::vector<std::string>{"stop", "serve 47100 " + key, "stop", "serve 47100 " + key}));
}

// A busy port does not make configure fail. The call succeeds, the fault is in the status, no
// addresses are offered, and the file still says enabled.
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

// 0 and 65536 lie just outside the range from 1 to 65535. No file existed before, so its absence
// afterwards proves that nothing was written.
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
  // Serving again on the same port with the new key is what shuts out the screens that still use
  // the old address.
  EXPECT_EQ(serving.calls.back(), "serve 47100 " + newKey);
  EXPECT_EQ(renewed->addresses.front(), "http://192.168.1.20:47100/board/" + newKey);
}

// Sharing was never switched on here, yet the board is passed on, so the server can already have
// it when sharing starts.
TEST_F(ScreensTest, PublishedBoardsReachTheServerAlsoWhileOff) {
  screens.start(serving, file());
  screens.publish("{}");
  EXPECT_EQ(serving.published, std::vector<std::string>{"{}"});
}

TEST_F(ScreensTest, APortInUseClearsItsErrorOnceTheServerHasTheAddress) {
  serving.busyPort = 47100;
  screens.start(serving, file());
  ASSERT_EQ(screens.configure(true, 47100)->error, "Port 47100 is in use");
  EXPECT_EQ(screens.status().error, "Port 47100 is in use");
  // The server kept trying and the port freed.
  serving.listens = true;
  // No configure or serve comes in between: the status itself asks whether the server is listening
  // and then drops the error and shows the address.
  const ScreensStatus now = screens.status();
  EXPECT_EQ(now.error, "");
  EXPECT_EQ(now.addresses.size(), 1u);
}

TEST_F(ScreensTest, TheChosenAddressIsTheQrCodesKeptAndFallsBackWhenGone) {
  serving.addresses = {{"192.168.1.20", "eth0", true, false, false}, {"10.8.0.2", "tun0", false, false, true},
                       {"fd00::7", "eth0", true, false, false}};
  screens.start(serving, file());
  auto on = screens.configure(true, 47100);
  ASSERT_TRUE(on);
  const std::string key = readScreensConfig(file())->value().key;
  // Without a choice the first address of the ranking is taken, here the one on the default route.
  EXPECT_EQ(on->chosen, "http://192.168.1.20:47100/board/" + key);
  EXPECT_EQ(on->qrPath, "qr of " + on->chosen);

  auto chosen = screens.chooseAddress("http://10.8.0.2:47100/board/" + key);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->chosen, "http://10.8.0.2:47100/board/" + key);
  EXPECT_EQ(chosen->qrPath, "qr of http://10.8.0.2:47100/board/" + key);
  // The choice comes in as a full address, but only its host part is stored. It therefore still
  // fits when the key changes.
  EXPECT_EQ(readScreensConfig(file())->value().address, "10.8.0.2");

  // Kept across a new key and a restart.
  auto renewed = screens.renewKey();
  ASSERT_TRUE(renewed);
  const std::string newKey = readScreensConfig(file())->value().key;
  EXPECT_EQ(renewed->chosen, "http://10.8.0.2:47100/board/" + newKey);
  // A second Screens on the same file stands for a restart of the program; it knows the choice
  // only from the file.
  Screens again;
  again.start(serving, file());
  EXPECT_EQ(again.status().chosen, "http://10.8.0.2:47100/board/" + newKey);

  // The computer left that network: the best one is shown, the choice is kept.
  serving.addresses.erase(serving.addresses.begin() + 1);
  EXPECT_EQ(again.status().chosen, "http://192.168.1.20:47100/board/" + newKey);
  EXPECT_EQ(readScreensConfig(file())->value().address, "10.8.0.2");

  // An address the computer does not have is refused and changes nothing; "" is the best one.
  auto refused = again.chooseAddress("http://203.0.113.9:47100/board/" + newKey);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "This computer has no address http://203.0.113.9:47100/board/" + newKey);
  EXPECT_EQ(readScreensConfig(file())->value().address, "10.8.0.2");
  ASSERT_TRUE(again.chooseAddress(""));
  // Going back to the best address removes the key from the file instead of storing an empty text.
  EXPECT_EQ(contentOf(file()).find("address"), std::string::npos);
}

TEST(ScreenAddresses, TheDefaultRouteFirstWithoutBridgesLinkLocalOrLoopback) {
  using A = platform::HostAddress;
  struct Case {
    const char* what;
    std::vector<A> listed;
    std::vector<std::string> ranked;
  };
  const std::vector<Case> cases{
      {"the default route's interface before another listed first",
       {{"10.8.0.2", "tun0", false, false, true},
        {"172.17.0.1", "docker0", false, false, false},
        {"192.168.56.1", "vboxnet0", false, false, false},
        {"10.0.3.5", "enp2s0", false, false, false},
        {"192.168.1.20", "wlp3s0", true, false, false},
        {"2001:db8::5", "wlp3s0", true, false, false},
        {"fe80::1", "wlp3s0", true, false, false},
        {"169.254.10.1", "enp2s0", false, false, false},
        {"127.0.0.1", "lo", false, true, false}},
       {"192.168.1.20", "2001:db8::5", "10.0.3.5", "10.8.0.2"}},
      {"container and virtual machine bridges never",
       {{"172.18.0.1", "br-3f2a9c", false, false, false},
        {"192.168.122.1", "virbr0", false, false, false},
        {"10.1.1.1", "veth12ab", false, false, false},
        {"172.20.0.1", "vEthernet (WSL)", false, false, false},
        {"10.0.0.7", "eth0", false, false, false}},
       {"10.0.0.7"}},
      {"a tunnel by its name even when the system does not flag it, after the rest",
       {{"100.64.0.3", "tailscale0", false, false, false}, {"10.0.0.7", "eth0", false, false, false}},
       {"10.0.0.7", "100.64.0.3"}},
      {"loopback only when nothing else is left",
       {{"127.0.0.1", "lo", false, true, false}, {"::1", "lo", false, true, false}, {"fe80::2", "eth0", false, false, false}},
       {"127.0.0.1", "::1"}},
      {"nothing listed", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(rankHostAddresses(c.listed), c.ranked) << c.what;
  // An IPv6 address needs square brackets in a URL, or its colons could not be told from the one
  // before the port.
  EXPECT_EQ(screenAddress("2001:db8::5", 8080, "K"), "http://[2001:db8::5]:8080/board/K");
  EXPECT_EQ(screenAddress("10.0.0.7", 47100, "K"), "http://10.0.0.7:47100/board/K");
}

// Whatever this computer lists, its own ranking holds: every ranked address is listed, and
// none is link-local.
TEST(ScreenAddresses, ThisComputersListRanks) {
  // The real list differs from computer to computer, so only rules that hold for any list are
  // checked; an empty ranking passes too.
  const auto listed = platform::hostAddresses();
  for (const std::string& ip : rankHostAddresses(listed)) {
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const auto& a) { return a.ip == ip; })) << ip;
    EXPECT_FALSE(ip.starts_with("fe80") || ip.starts_with("169.254.")) << ip;
  }
  for (const auto& a : listed) {
    if (a.ip == "127.0.0.1") {
      EXPECT_TRUE(a.loopback) << a.interfaceName;
    }
  }
}

}  // namespace
}  // namespace vantreo
