/*
 * PageHost is tested between a FakeWebView, which records what it is asked, and a real Bridge on
 * the app that AppTest sets up. The tests call the host's event methods directly, as a web view
 * would, and then look at the view's records, the opened addresses and the full screen changes.
 * Bridge and host share one opener, so an address sent to the browser by either ends up in the
 * same list.
 */
#include "shell/windows/page_host.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/app_fixture.hpp"
#include "fake_web_view.hpp"
#include "shell/page_files.hpp"
#include "shell/windows/page_scheme.hpp"

namespace vantreo {
namespace {

class PageHostTest : public AppTest {
 protected:
  FakeWebView view;
  std::vector<std::string> opened;
  std::vector<bool> fullScreens;
  std::shared_ptr<QueuedWindowThread> thread = std::make_shared<QueuedWindowThread>();
  std::unique_ptr<Bridge> bridge;
  // Declared after the view and the bridge it works on, so it is destroyed before them.
  std::unique_ptr<PageHost> host;

  void SetUp() override {
    // Has to come first: the bridge below is built on the app of the base fixture.
    AppTest::SetUp();
    auto opener = [this](const std::string& address) -> Result<void> {
      opened.push_back(address);
      return {};
    };
    bridge = std::make_unique<Bridge>(*app, std::make_shared<CallTracker>(), thread, view, opener);
    host = std::make_unique<PageHost>(view, *bridge, opener, [this](bool on) { fullScreens.push_back(on); });
  }
};

TEST_F(PageHostTest, StartInstallsTheBridgeBeforeOpeningThePageOnItsOrigin) {
  host->start(shellWebViewSettings(false));
  ASSERT_EQ(view.settings.size(), 1u);
  const WebViewSettings& s = view.settings[0];
  EXPECT_FALSE(s.contextMenus || s.devTools || s.statusBar || s.zoom || s.browserAcceleratorKeys)
      << "a release build leaves a browser feature on";
  EXPECT_EQ(view.scripts, std::vector<std::string>{std::string(Bridge::script())});
  EXPECT_EQ(view.filters, std::vector<std::string>{"https://vantreo.example/*"});
  EXPECT_EQ(view.navigations, std::vector<std::string>{"https://vantreo.example/"});
  const WebViewSettings debug = shellWebViewSettings(true);
  EXPECT_TRUE(debug.devTools && debug.contextMenus);
}

TEST_F(PageHostTest, OnlyThePageIsShownAndOnlyAddressesTheUserFollowedGoToTheBrowser) {
  // The evil.com address starts with the page's own host name, so a prefix check without the slash
  // after the host would let it in. HTTP in capitals must still count as a web address, while
  // file, javascript, ms-settings, about and data addresses go nowhere, even when the user
  // followed them.
  const std::vector<std::tuple<std::string, bool, bool, bool>> cases{
      // address, user initiated, navigation allowed, sent to the browser
      {"https://vantreo.example/", false, true, false},
      {"https://vantreo.example/assets/index.js?x#y", false, true, false},
      {"https://vantreo.example.evil.com/", true, false, true},
      {"https://example.com/help", true, false, true},
      {"HTTP://example.com/", true, false, true},
      {"https://example.com/popup", false, false, false},
      {"file:///C:/Windows/win.ini", true, false, false},
      {"javascript:alert(1)", true, false, false},
      {"ms-settings:display", true, false, false},
      {"about:blank", true, false, false},
      {"data:text/html,<p>x</p>", true, false, false},
  };
  for (const auto& [address, user, allowed, browser] : cases) {
    opened.clear();
    EXPECT_EQ(host->navigationStarting(address, user), allowed) << address;
    EXPECT_EQ(opened.size(), browser ? 1u : 0u) << address;
    // The navigation may already have opened this address; the new window request is judged by
    // itself.
    opened.clear();
    host->newWindowRequested(address, user);
    EXPECT_EQ(!opened.empty(), browser) << "new window: " << address;
  }
}

TEST_F(PageHostTest, ResourcesComeFromTheEmbeddedPageWithTheLinuxPolicy) {
  const WebResponse index = host->resourceRequested("https://vantreo.example/");
  EXPECT_EQ(index.status, 200);
  const PageFile* file = pageFileFor(pageFiles(), "/");
  ASSERT_NE(file, nullptr);
  // Compares pointers: the answer refers to the embedded bytes themselves, not to a copy.
  EXPECT_EQ(index.body, file->data);
  EXPECT_EQ(index.size, file->size);
  EXPECT_NE(index.headers.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
  EXPECT_NE(index.headers.find(std::string("Content-Security-Policy: ") + pagePolicy), std::string::npos);
  EXPECT_NE(index.headers.find("X-Content-Type-Options: nosniff"), std::string::npos);

  // The query must not take part in the lookup, or this would be a 404.
  const WebResponse script = host->resourceRequested("https://vantreo.example/assets/index.js?v=1");
  EXPECT_EQ(script.status, 200);
  EXPECT_NE(script.headers.find("Content-Type: text/javascript"), std::string::npos);

  // The page has a single address: /index.html is missing although / is served. Other hosts get
  // the same 404, which still carries the policy header.
  for (const char* missing : {"https://vantreo.example/assets/none.js", "https://vantreo.example/index.html",
                              "https://vantreo.example.evil.com/", "https://other.example/"}) {
    const WebResponse answer = host->resourceRequested(missing);
    EXPECT_EQ(answer.status, 404) << missing;
    // Built from pointer and size, since a body need not end in NUL.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(answer.body), answer.size), "not found\n");
    EXPECT_NE(answer.headers.find("Content-Security-Policy: "), std::string::npos);
  }
}

TEST_F(PageHostTest, MessagesGoToTheBridgeAndFullScreenToTheWindow) {
  // One message shows both ends of the bridge: the address reaches the opener, and an answer with
  // the same id is posted to the view without running anything from the window thread's queue.
  host->messageReceived(R"({"id":4,"openInBrowser":"https://example.com/"})");
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/"});
  EXPECT_EQ(view.posted, std::vector<std::string>{R"({"id":4})"});
  host->fullScreenChanged(true);
  host->fullScreenChanged(false);
  EXPECT_EQ(fullScreens, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace vantreo
