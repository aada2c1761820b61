/*
 * These tests run LoopbackWebView over a real TCP connection on 127.0.0.1. Harness plays the far
 * end, trading one JSON object per line with the view, and Recorder takes the events the view
 * raises for the page. What the shell asks of the view is read back with Harness::next(), in the
 * order it was asked. Lines sent the other way become events only when the test thread dispatches
 * window messages, so each wait for events has to pump. The fixture makes the window and the
 * connection before each test body runs, and the bodies destroy the window themselves.
 */
#include "shell/windows/loopback_web_view.hpp"

// The stand-in exists in test builds only.
#if VANTREO_TEST_HOOKS

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "pump_messages.hpp"

namespace vantreo {
namespace {

using nlohmann::json;

// Shared by all windows of the test class, because the window procedure has no object of its own.
// A test compares it with an earlier reading, not with zero.
std::atomic<int> closeRequests{0};

// WM_CLOSE is counted and goes no further: DefWindowProcW would destroy the window, which the test
// still uses and destroys itself.
LRESULT CALLBACK countCloses(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    ++closeRequests;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// A page's side of the view that records what reached it, and on which thread.
struct Recorder : WebViewEvents {
  // The thread events are expected on. The fixture sets it before connecting, so even the earliest
  // event is compared with the right id.
  std::thread::id thread;
  std::vector<std::string> seen;
  // Once set it stays set, so one event on a wrong thread still shows at the end of the test.
  bool elsewhere = false;
  // Static, so the pointer handed out in a WebResponse outlives the call. The leading NUL would
  // cut the body to nothing if it were taken for a C string; with the size of 5 it must arrive as
  // the hex text 00ff10610a.
  static constexpr unsigned char body[] = {0x00, 0xff, 0x10, 'a', '\n'};

  void note(std::string what) {
    if (std::this_thread::get_id() != thread) elsewhere = true;
    seen.push_back(std::move(what));
  }
  void messageReceived(std::string_view text) override { note("message " + std::string(text)); }
  WebResponse resourceRequested(std::string_view uri) override {
    note("resource " + std::string(uri));
    return {200, "OK", "Content-Type: text/plain\r\nX-Test: 1", body, sizeof body};
  }
  bool navigationStarting(std::string_view uri, bool user) override {
    note("navigation " + std::string(uri) + (user ? " user" : ""));
    return uri.starts_with("https://vantreo.example/");
  }
  void newWindowRequested(std::string_view uri, bool user) override {
    note("new window " + std::string(uri) + (user ? " user" : ""));
  }
  void fullScreenChanged(bool on) override { note(on ? "full screen" : "windowed"); }
};

// The harness's end: a listener on loopback and the one connection it takes.
class Harness {
 public:
  Harness() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The port stays 0, so the system picks a free one and getsockname reads it back below;
    // parallel runs don't compete for a fixed port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // From here on a client can connect even before accept() is called, since the connection waits
    // in the backlog.
    listen(listener, 1);
    int size = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
  }
  ~Harness() {
    if (peer != INVALID_SOCKET) closesocket(peer);
    closesocket(listener);
    WSACleanup();
  }
  void accept() {
    peer = ::accept(listener, nullptr, nullptr);
    // Milliseconds. A line that never comes makes next() return null after 20 seconds instead of
    // hanging the test run.
    DWORD timeout = 20000;
    setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
  }
  void send(const json& line) {
    // The newline ends the message. dump() writes a line break inside a string as an escape, so
    // the text itself never contains one.
    const std::string text = line.dump() + "\n";
    ::send(peer, text.data(), static_cast<int>(text.size()), 0);
  }
  // The next line from the program; null when none comes.
  json next() {
    // TCP keeps no message borders: one recv may bring half a line or several. Whatever follows
    // the first newline stays in pending for the next call.
    for (;;) {
      if (auto end = pending.find('\n'); end != std::string::npos) {
        json line = json::parse(pending.substr(0, end));
        pending.erase(0, end + 1);
        return line;
      }
      char buffer[4096];
      const int n = recv(peer, buffer, sizeof buffer, 0);
      // Zero means the view closed the connection, a negative value a timeout or an error.
      if (n <= 0) return nullptr;
      pending.append(buffer, static_cast<std::size_t>(n));
    }
  }
  void hangUp() {
    closesocket(peer);
    // Keeps the destructor from closing the same socket twice.
    peer = INVALID_SOCKET;
  }

  std::string address() const { return "127.0.0.1:" + std::to_string(port); }

 private:
  SOCKET listener = INVALID_SOCKET;
  SOCKET peer = INVALID_SOCKET;
  int port = 0;
  std::string pending;
};

HWND testWindow() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = countCloses;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"VantreoLoopbackTest";
  // When a second test in the same process gets here the name is already registered and the call
  // fails; the window is then made from the first registration, so the result is not checked.
  RegisterClassExW(&windowClass);
  return CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                         windowClass.hInstance, nullptr);
}

// A view connected to a harness, for a window of its own; events are recorded on this thread.
class LoopbackWebViewConnected : public ::testing::Test {
 protected:
  void SetUp() override {
    window = testWindow();
    ASSERT_NE(window, nullptr);
    page.thread = std::this_thread::get_id();
    // accept() blocks, so it waits on a second thread while connect() runs on this one. The join
    // comes before the assertion, because returning from SetUp with a joinable thread would end
    // the process.
    std::thread accepting([&] { harness.accept(); });
    view = LoopbackWebView::connect(harness.address(), window, thread, page);
    accepting.join();
    ASSERT_TRUE(view) << view.error().message;
  }

  Harness harness;
  HWND window = nullptr;
  std::shared_ptr<MessageWindowThread> thread = std::make_shared<MessageWindowThread>();
  Recorder page;
  // Declared last and therefore destroyed first, while the recorder, the window thread and the
  // harness it was connected with still exist. It holds an error until SetUp replaces it.
  Result<std::unique_ptr<LoopbackWebView>> view = fail("not connected");
};

TEST_F(LoopbackWebViewConnected, CarriesTheShellsRequestsOutAndThePagesEventsInOnTheWindowThread) {

  // What the shell asks of the view reaches the harness, in order.
  WebViewSettings settings;
  settings.devTools = true;
  (*view)->applySettings(settings);
  (*view)->addScriptAtDocumentStart("window.x = \"1\";\n");
  (*view)->addResourceFilter("https://vantreo.example/*");
  (*view)->navigate("https://vantreo.example/");
  (*view)->postJson(R"({"id":3,"result":[1,"é"]})");
  EXPECT_EQ(harness.next(), (json{{"do", "settings"}, {"contextMenus", false}, {"devTools", true}, {"statusBar", false},
                                  {"zoom", false}, {"browserAcceleratorKeys", false}}));
  EXPECT_EQ(harness.next(), (json{{"do", "script"}, {"script", "window.x = \"1\";\n"}}));
  EXPECT_EQ(harness.next(), (json{{"do", "filter"}, {"pattern", "https://vantreo.example/*"}}));
  EXPECT_EQ(harness.next(), (json{{"do", "navigate"}, {"uri", "https://vantreo.example/"}}));
  // The posted JSON travels as a string inside the line, so its exact text is compared, the
  // non-ASCII letter included, and not a parsed copy.
  EXPECT_EQ(harness.next(), (json{{"do", "post"}, {"json", R"({"id":3,"result":[1,"é"]})"}}));

  // The page's side: each event once, on this (the window's) thread, answers back with their ids.
  harness.send({{"message", R"({"id":1,"call":"GetScreens","args":[]})"}});
  // The ids are a number here and strings below; each must come back in its answer as the type it
  // was sent in.
  harness.send({{"resource", "https://vantreo.example/x.txt"}, {"id", 7}});
  harness.send({{"navigation", "https://example.org/"}, {"id", "n1"}, {"user", true}});
  harness.send({{"navigation", "https://vantreo.example/b"}, {"id", "n2"}, {"user", false}});
  harness.send({{"newWindow", "https://example.org/w"}, {"user", false}});
  harness.send({{"fullScreen", true}});
  // Six lines were sent, so six events are due. Without pumping none would be delivered.
  ASSERT_TRUE(pumpUntil([&] { return page.seen.size() == 6; })) << page.seen.size();
  EXPECT_FALSE(page.elsewhere);
  EXPECT_EQ(page.seen, (std::vector<std::string>{R"(message {"id":1,"call":"GetScreens","args":[]})",
                                                 "resource https://vantreo.example/x.txt",
                                                 "navigation https://example.org/ user",
                                                 "navigation https://vantreo.example/b",
                                                 "new window https://example.org/w", "full screen"}));
  // Every byte of the body, NUL and high bytes among them.
  EXPECT_EQ(harness.next(), (json{{"do", "resource"}, {"id", 7}, {"status", 200}, {"reason", "OK"},
                                  {"headers", "Content-Type: text/plain\r\nX-Test: 1"}, {"body", "00ff10610a"}}));
  // The message, new window and full screen events get no answer: an extra line would be read
  // here, or in place of the close line further down.
  EXPECT_EQ(harness.next(), (json{{"do", "navigation"}, {"id", "n1"}, {"allow", false}}));
  EXPECT_EQ(harness.next(), (json{{"do", "navigation"}, {"id", "n2"}, {"allow", true}}));

  // After close() the view tells the harness once, and the page's events no longer arrive.
  (*view)->close();
  EXPECT_EQ(harness.next(), (json{{"do", "close"}}));
  harness.send({{"message", "late"}});
  // Gives the late line time to reach the view. If the view still passed it on, the loop below
  // would deliver it and the count would become 7.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_EQ(page.seen.size(), 6u);
  DestroyWindow(window);
}

TEST_F(LoopbackWebViewConnected, WhenTheHarnessHangsUpTheWindowIsAskedToClose) {
  // Read before hanging up, as closes from earlier tests may already be counted.
  const int before = closeRequests;
  harness.hangUp();
  EXPECT_TRUE(pumpUntil([&] { return closeRequests == before + 1; }));
  // The view goes before the window it was connected for.
  view->reset();
  DestroyWindow(window);
}

TEST(LoopbackWebView, NoHarnessListeningIsAClearError) {
  Harness harness;  // listening, but on another port than the one asked for
  auto thread = std::make_shared<MessageWindowThread>();
  Recorder page;
  // The first address has no port at all; the second has one that nothing is expected to listen
  // on. Both must fail with an error value, so the null window is never needed.
  for (const std::string address : {"127.0.0.1", "127.0.0.1:1"}) {
    auto view = LoopbackWebView::connect(address, nullptr, thread, page);
    ASSERT_FALSE(view) << address;
    EXPECT_NE(view.error().message.find("VANTREO_TEST_WEBVIEW"), std::string::npos) << view.error().message;
  }
}

}  // namespace
}  // namespace vantreo

#endif
