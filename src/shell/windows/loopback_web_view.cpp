/*
 * Plays the web view's part in test-hook builds by exchanging lines of JSON with a harness over
 * TCP. A reader thread cuts the incoming bytes into lines and posts each to the window's thread,
 * where Link::handle raises the matching event and sends back an answer if one is due. The view's
 * own methods send commands, named by "do", the same way. The view, the reader and the posted
 * tasks share the Link, so a task that runs late still finds it alive.
 */
#include "shell/windows/loopback_web_view.hpp"

#if VANTREO_TEST_HOOKS

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <iostream>
#include <utility>

#include <nlohmann/json.hpp>

namespace vantreo {

using nlohmann::json;

// The events pointer has no lock: it must be read and cleared on the window's thread, where handle
// runs.
struct LoopbackWebView::Link {
  SOCKET socket = INVALID_SOCKET;
  HWND window = nullptr;
  std::shared_ptr<WindowThread> thread;
  // Cleared by close(): events that arrive later are dropped.
  WebViewEvents* events = nullptr;

  // On the window's thread only, so lines never interleave.
  void send(const json& line) {
    // Line breaks inside strings are escaped by dump, so the one added here ends the message.
    // Invalid UTF-8 is replaced, as dump would otherwise throw.
    const std::string text = line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    for (std::size_t sent = 0; sent < text.size();) {
      // The socket may take only part of the text, so the loop goes on from what was sent; on an
      // error the rest of the line is dropped.
      const int n = ::send(socket, text.data() + sent, static_cast<int>(text.size() - sent), 0);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  // One line from the harness, on the window's thread.
  void handle(const json& line) {
    if (!events) return;
    if (auto m = line.find("message"); m != line.end() && m->is_string()) {
      events->messageReceived(m->get<std::string>());
    } else if (auto r = line.find("resource"); r != line.end() && r->is_string()) {
      const WebResponse answer = events->resourceRequested(r->get<std::string>());
      static constexpr char digits[] = "0123456789abcdef";
      std::string hex;
      hex.reserve(answer.size * 2);
      for (std::size_t i = 0; i < answer.size; ++i) {
        // The body may hold any bytes, which a JSON string cannot, so each becomes two hex digits,
        // high half first: 0x4f is sent as "4f".
        hex += digits[answer.body[i] >> 4];
        hex += digits[answer.body[i] & 15];
      }
      // The request's id is echoed so that the harness can pair the answer with it; it is null
      // when the request had none.
      send({{"do", "resource"}, {"id", line.value("id", json())}, {"status", answer.status},
            {"reason", answer.reason}, {"headers", answer.headers}, {"body", std::move(hex)}});
    } else if (auto n = line.find("navigation"); n != line.end() && n->is_string()) {
      const bool allow = events->navigationStarting(n->get<std::string>(), line.value("user", false));
      send({{"do", "navigation"}, {"id", line.value("id", json())}, {"allow", allow}});
    } else if (auto w = line.find("newWindow"); w != line.end() && w->is_string()) {
      events->newWindowRequested(w->get<std::string>(), line.value("user", false));
    } else if (auto f = line.find("fullScreen"); f != line.end() && f->is_boolean()) {
      events->fullScreenChanged(f->get<bool>());
    } else {
      std::cerr << "vantreo: the test's web view: a line it does not know: " << line.dump() << '\n';
    }
  }
};

std::optional<std::string> loopbackWebViewAddress() {
  const char* address = std::getenv("VANTREO_TEST_WEBVIEW");
  // Unset and empty are treated alike: no harness is wanted.
  if (!address || !*address) return std::nullopt;
  return std::string(address);
}

Result<std::unique_ptr<LoopbackWebView>> LoopbackWebView::connect(const std::string& address, HWND window,
                                                                 std::shared_ptr<WindowThread> windowThread,
                                                                 WebViewEvents& events) {
  // Splits at the last colon: localhost:9000 gives the host localhost and the port 9000.
  const auto colon = address.rfind(':');
  if (colon == std::string::npos) return fail("VANTREO_TEST_WEBVIEW must be HOST:PORT, not " + address);
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return fail("cannot start Winsock");
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(address.substr(0, colon).c_str(), address.substr(colon + 1).c_str(), &hints, &found) != 0) {
    return fail("VANTREO_TEST_WEBVIEW: no such address: " + address);
  }
  SOCKET s = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  const bool connected = s != INVALID_SOCKET && ::connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0;
  freeaddrinfo(found);
  if (!connected) {
    if (s != INVALID_SOCKET) closesocket(s);
    return fail("VANTREO_TEST_WEBVIEW: nothing listens on " + address);
  }
  auto link = std::make_shared<Link>();
  link->socket = s;
  link->window = window;
  link->thread = std::move(windowThread);
  link->events = &events;
  std::unique_ptr<LoopbackWebView> view(new LoopbackWebView(link));
  // The thread captures the link, not the view, so it never touches the view's own members.
  view->reader = std::thread([link] {
    std::string pending;
    char buffer[64 * 1024];
    for (;;) {
      const int n = recv(link->socket, buffer, sizeof buffer, 0);
      // Zero is an orderly end and a negative number an error; both leave the loop, also when the
      // destructor has shut the socket down.
      if (n <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(n));
      // One read may bring several lines or only part of one. Complete lines are taken off the
      // front, and an unfinished tail waits in pending for the next read.
      for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        // Parsing is told not to throw: a malformed line gives a discarded value, which is no
        // object and is skipped below.
        json line = json::parse(pending.substr(0, end), nullptr, false);
        pending.erase(0, end + 1);
        if (!line.is_object()) continue;
        link->thread->post([link, line = std::move(line)] { link->handle(line); });
      }
    }
    // The harness hung up: the window closes as an operator would close it.
    PostMessageW(link->window, WM_CLOSE, 0, 0);
  });
  return view;
}

LoopbackWebView::LoopbackWebView(std::shared_ptr<Link> shared) : link(std::move(shared)) {}

LoopbackWebView::~LoopbackWebView() {
  // Tasks already posted may still run after this object is gone; they hold the link and do
  // nothing once events is null.
  link->events = nullptr;
  // Wakes the reader from its blocking recv; without that, join would wait until the harness hung
  // up.
  shutdown(link->socket, SD_BOTH);
  closesocket(link->socket);
  if (reader.joinable()) reader.join();
}

void LoopbackWebView::applySettings(const WebViewSettings& settings) {
  link->send({{"do", "settings"},
              {"contextMenus", settings.contextMenus},
              {"devTools", settings.devTools},
              {"statusBar", settings.statusBar},
              {"zoom", settings.zoom},
              {"browserAcceleratorKeys", settings.browserAcceleratorKeys}});
}

void LoopbackWebView::addScriptAtDocumentStart(std::string_view script) { link->send({{"do", "script"}, {"script", script}}); }

void LoopbackWebView::addResourceFilter(std::string_view uriPattern) {
  link->send({{"do", "filter"}, {"pattern", uriPattern}});
}

void LoopbackWebView::navigate(std::string_view uri) { link->send({{"do", "navigate"}, {"uri", uri}}); }

// The text travels as a string inside the line, so the harness has to parse it a second time.
void LoopbackWebView::postJson(std::string_view text) { link->send({{"do", "post"}, {"json", text}}); }

void LoopbackWebView::close() {
  // A null pointer marks the view as closed, so a second call sends nothing. The socket and the
  // reader stay until the destructor.
  if (!link->events) return;
  link->send({{"do", "close"}});
  link->events = nullptr;
}

}  // namespace vantreo

#endif
