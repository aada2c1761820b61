#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "app/other_screens/http_server.hpp"

namespace vantreo {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

const std::string key = "0123456789abcdef0123456789abcdef01234567";
const std::string page = "<!doctype html><title>screen</title>";
const std::string script = "console.log('screen')";

// A loopback client whose every wait is bounded.
class Client {
 public:
  explicit Client(std::uint16_t port) {
    boost::system::error_code ec;
    socket.connect(tcp::endpoint(net::ip::address_v4::loopback(), port), ec);
    connected = !ec;
  }

  bool send(const std::string& bytes) {
    boost::system::error_code ec;
    net::write(socket, net::buffer(bytes), ec);
    return !ec;
  }

  struct Read {
    std::string data;
    bool closed = false;  // the server ended the connection (cleanly or with a reset)
  };

  // Reads until the server closes the connection, the text `until` has come, or the time passes.
  Read read(std::chrono::milliseconds limit, const std::string& until = {}) {
    Read out;
    const auto end = std::chrono::steady_clock::now() + limit;
    std::array<char, 8192> chunk{};
    bool busy = false;
    while (!out.closed && (until.empty() || out.data.find(until) == std::string::npos) &&
           std::chrono::steady_clock::now() < end) {
      if (!busy) {
        busy = true;
        socket.async_read_some(net::buffer(chunk), [&](boost::system::error_code ec, std::size_t n) {
          busy = false;
          out.data.append(chunk.data(), n);
          if (ec) out.closed = true;
        });
      }
      io.restart();
      io.run_for(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
    }
    if (busy) {
      boost::system::error_code ignored;
      socket.cancel(ignored);
      io.restart();
      io.run();
    }
    return out;
  }

  net::io_context io;
  tcp::socket socket{io};
  bool connected = false;
};

std::string get(const std::string& path, const std::string& method = "GET") {
  return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

std::string statusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

std::string headOf(const std::string& answer) { return answer.substr(0, answer.find("\r\n\r\n") + 2); }

// Waits for a count the server thread changes.
template <class Read>
bool becomes(Read read, std::int64_t wanted, std::chrono::milliseconds limit = 3s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (read() == wanted) return true;
    std::this_thread::sleep_for(10ms);
  }
  return read() == wanted;
}

std::string board(const std::string& teamname, std::size_t padding = 0) {
  return R"({"settings":{"teamname":")" + teamname + std::string(padding, 'x') +
         R"("},"schedule":{"events":[],"timezone":"UTC"},"clockZone":0})";
}

class ScreenHttpServerTest : public ::testing::Test {
 protected:
  void start(ScreenServerLimits limits = {}) {
    server = std::make_unique<ScreenHttpServer>(
        std::vector<ScreenFile>{{"screen.html", "text/html; charset=utf-8", page},
                                {"assets/screen.js", "text/javascript", script}},
        [](const std::string& text) { return QrPicture{"qr " + text, 21}; }, limits);
    ASSERT_TRUE(server->serve(0, key));
    port = server->boundPort();
    ASSERT_NE(port, 0);
  }

  std::unique_ptr<ScreenHttpServer> server;
  std::uint16_t port = 0;
};

// Every answer says the connection closes, and closes it; HEAD gets the head alone.
TEST_F(ScreenHttpServerTest, EveryAnswerCarriesConnectionCloseAndCloses) {
  start();
  struct Case {
    std::string request;
    std::string status;
    std::string bodyStart;
  };
  const std::vector<Case> cases{
      {get("/board/" + key + "/"), "HTTP/1.1 200 OK", page},
      {get("/board/" + key + "/assets/screen.js"), "HTTP/1.1 200 OK", script},
      {get("/board/" + key + "/time"), "HTTP/1.1 200 OK", "{\"now\":"},
      {get("/board/" + key), "HTTP/1.1 301 Moved Permanently", ""},
      {get("/board/" + key + "/logo"), "HTTP/1.1 404 Not Found", "no logo"},
      {get("/board/" + std::string(40, 'f') + "/"), "HTTP/1.1 403 Forbidden", "<!doctype html>"},
      {get("/elsewhere"), "HTTP/1.1 404 Not Found", "not found"},
      {get("/board/" + key + "/", "DELETE"), "HTTP/1.1 405 Method Not Allowed", "method not allowed"},
      {get("/board/" + key + "/", "HEAD"), "HTTP/1.1 200 OK", ""},
      {get("/board/" + key + "/events", "HEAD"), "HTTP/1.1 200 OK", ""},
  };
  for (const Case& c : cases) {
    Client client(port);
    ASSERT_TRUE(client.connected);
    ASSERT_TRUE(client.send(c.request));
    const auto answer = client.read(3s);
    EXPECT_TRUE(answer.closed) << c.request;
    EXPECT_EQ(statusLine(answer.data), c.status) << c.request;
    EXPECT_NE(headOf(answer.data).find("\r\nConnection: close\r\n"), std::string::npos) << answer.data;
    const std::string body = answer.data.substr(answer.data.find("\r\n\r\n") + 4);
    EXPECT_TRUE(body.starts_with(c.bodyStart)) << c.request << "\n" << body;
    if (c.request.starts_with("HEAD")) {
      EXPECT_EQ(body, "") << c.request;
    }
  }
  Client redirected(port);
  ASSERT_TRUE(redirected.send(get("/board/" + key)));
  EXPECT_NE(redirected.read(3s).data.find("\r\nLocation: /board/" + key + "/\r\n"), std::string::npos);
}

// A request with a body is answered from its head, before any of the body is sent, and closed.
TEST_F(ScreenHttpServerTest, ARequestWithABodyIsRefusedFromItsHeadAlone) {
  start();
  struct Case {
    std::string head;
    std::string status;
  };
  const std::vector<Case> cases{
      {"POST /board/" + key + "/ HTTP/1.1\r\nHost: x\r\nContent-Length: 268435456\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
      {"PUT /elsewhere HTTP/1.1\r\nHost: x\r\nContent-Length: 536870912\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
      {"GET /board/" + key + "/ HTTP/1.1\r\nHost: x\r\nContent-Length: 268435456\r\n\r\n", "HTTP/1.1 413 Payload Too Large"},
      {"GET /board/" + std::string(40, 'f') + "/ HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n", "HTTP/1.1 413 Payload Too Large"},
      {"GET /board/" + key + "/events HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", "HTTP/1.1 413 Payload Too Large"},
  };
  for (const Case& c : cases) {
    Client client(port);
    ASSERT_TRUE(client.send(c.head));
    // Not a byte of the body: the answer must come all the same.
    const auto answer = client.read(3s);
    EXPECT_EQ(statusLine(answer.data), c.status) << c.head;
    EXPECT_NE(headOf(answer.data).find("\r\nConnection: close\r\n"), std::string::npos) << answer.data;
    EXPECT_TRUE(answer.closed) << c.head;
  }
  EXPECT_TRUE(becomes([&] { return server->openConnections(); }, 0));
}

// The 65th socket is closed at once, unread; a freed slot serves again.
TEST_F(ScreenHttpServerTest, OverTheCapASocketIsClosedAtOnce) {
  ScreenServerLimits limits;
  limits.headTime = 20s;  // the 64 idle ones must stay for the test
  start(limits);
  std::vector<std::unique_ptr<Client>> held;
  for (int i = 0; i < 64; ++i) {
    held.push_back(std::make_unique<Client>(port));
    ASSERT_TRUE(held.back()->connected);
  }
  ASSERT_TRUE(becomes([&] { return server->openConnections(); }, 64));
  Client over(port);
  ASSERT_TRUE(over.connected);  // the system completes the handshake; the server then closes it
  const auto started = std::chrono::steady_clock::now();
  const auto refused = over.read(3s);
  EXPECT_TRUE(refused.closed);
  EXPECT_EQ(refused.data, "");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  EXPECT_EQ(server->openConnections(), 64);

  held.front()->send(get("/board/" + key + "/time"));
  EXPECT_EQ(statusLine(held.front()->read(3s).data), "HTTP/1.1 200 OK");
  held.erase(held.begin());
  ASSERT_TRUE(becomes([&] { return server->openConnections(); }, 63));
  Client next(port);
  ASSERT_TRUE(next.send(get("/board/" + key + "/time")));
  EXPECT_EQ(statusLine(next.read(3s).data), "HTTP/1.1 200 OK");
}

// A head that trickles in is dropped when its time is up, however steadily it trickles; a
// silent socket too.
TEST_F(ScreenHttpServerTest, AHeadMustArriveWholeWithinItsTime) {
  ScreenServerLimits limits;
  limits.headTime = 400ms;
  start(limits);
  Client slow(port);
  Client silent(port);
  const std::string request = get("/board/" + key + "/time");
  const auto started = std::chrono::steady_clock::now();
  bool dropped = false;
  for (std::size_t i = 0; i < request.size() && std::chrono::steady_clock::now() - started < 3s; ++i) {
    if (!slow.send(request.substr(i, 1))) {
      dropped = true;
      break;
    }
    const auto got = slow.read(50ms);
    if (got.closed) {
      EXPECT_EQ(got.data, "");
      dropped = true;
      break;
    }
  }
  EXPECT_TRUE(dropped);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
  EXPECT_TRUE(silent.read(2s).closed);
  EXPECT_TRUE(becomes([&] { return server->openConnections(); }, 0));
  // A whole head in time is served.
  Client quick(port);
  quick.send(request);
  EXPECT_EQ(statusLine(quick.read(2s).data), "HTTP/1.1 200 OK");
}

// A screen gets the board and every newer one; an older publication that arrives late is not
// sent; a new key ends the stream.
TEST_F(ScreenHttpServerTest, StreamsCarryOnlyTheNewestPublicationAndEndWithANewKey) {
  start();
  server->publish(R"({"seq":2000,)" + board("first").substr(1));
  Client screen(port);
  screen.send(get("/board/" + key + "/events"));
  auto opened = screen.read(3s, "first");
  EXPECT_EQ(statusLine(opened.data), "HTTP/1.1 200 OK");
  EXPECT_NE(opened.data.find("Content-Type: text/event-stream"), std::string::npos);
  EXPECT_NE(opened.data.find("Connection: close"), std::string::npos);
  EXPECT_NE(opened.data.find("retry: "), std::string::npos);
  ASSERT_TRUE(becomes([&] { return server->connectedScreens(); }, 1));

  server->publish(R"({"seq":1000,)" + board("older").substr(1));
  server->publish(R"({"seq":3000,)" + board("newest").substr(1));
  const auto later = screen.read(3s, "newest");
  EXPECT_NE(later.data.find("newest"), std::string::npos);
  EXPECT_EQ(later.data.find("older"), std::string::npos);

  ASSERT_TRUE(server->serve(port, std::string(40, 'e')));
  EXPECT_TRUE(screen.read(3s).closed);
  EXPECT_TRUE(becomes([&] { return server->connectedScreens(); }, 0));
}

// A screen that takes nothing is dropped, with what was waiting for it.
TEST_F(ScreenHttpServerTest, AReaderThatTakesNothingIsDropped) {
  ScreenServerLimits limits;
  limits.writeTime = 500ms;
  limits.queuedBytes = 256 * 1024;
  start(limits);
  Client stalled(port);
  net::socket_base::receive_buffer_size small(4096);
  stalled.socket.set_option(small);
  stalled.send(get("/board/" + key + "/events"));
  ASSERT_TRUE(becomes([&] { return server->connectedScreens(); }, 1));
  // Large boards, each changed, far more than the socket buffers hold.
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 400 && server->connectedScreens() == 1 && std::chrono::steady_clock::now() - started < 10s; ++i) {
    server->publish(board("team " + std::to_string(i), 60 * 1024));
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(becomes([&] { return server->connectedScreens(); }, 0, 5s));
  EXPECT_TRUE(becomes([&] { return server->openConnections(); }, 0, 5s));
}

// While another program holds the port, the server says so, keeps asking, and serves once it frees.
TEST_F(ScreenHttpServerTest, APortInUseIsTriedAgainUntilItFrees) {
  net::io_context io;
  auto holder = std::make_unique<tcp::acceptor>(io, tcp::endpoint(net::ip::address_v4::any(), 0));
  const auto taken = holder->local_endpoint().port();
  ScreenServerLimits limits;
  limits.portRetryEvery = 200ms;
  ScreenHttpServer retrying({}, nullptr, limits);
  testing::internal::CaptureStderr();
  auto busy = retrying.serve(taken, key);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().message, "Port " + std::to_string(taken) + " is in use");
  EXPECT_NE(said.find("port " + std::to_string(taken) + " is in use"), std::string::npos) << said;
  EXPECT_FALSE(retrying.listening());
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(retrying.listening());
  holder.reset();
  ASSERT_TRUE(becomes([&] { return retrying.listening() ? 1 : 0; }, 1));
  Client client(taken);
  ASSERT_TRUE(client.send(get("/board/" + key + "/time")));
  EXPECT_EQ(statusLine(client.read(3s).data), "HTTP/1.1 200 OK");
  // Stopped, it asks no more.
  retrying.stop();
  EXPECT_FALSE(retrying.listening());
}

#ifndef _WIN32
// Near the limit of open descriptors, sockets are closed at once so the board's files can
// still be opened; lifted, the server accepts again.
TEST_F(ScreenHttpServerTest, SocketsNeverTakeTheDescriptorsTheFilesNeed) {
  ScreenServerLimits limits;
  limits.headTime = 20s;
  start(limits);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  // Plain sockets on one context, so each client takes one descriptor here.
  net::io_context io;
  std::vector<tcp::socket> clients;
  tcp::socket probe(io);
  probe.connect(tcp::endpoint(net::ip::address_v4::loopback(), port));
  ASSERT_TRUE(becomes([&] { return server->openConnections(); }, 1));
  // Room for a few sockets over what is open now, then the reserve the files keep.
  rlimit low = before;
  low.rlim_cur = static_cast<rlim_t>(probe.native_handle()) + 32 + 8;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  boost::system::error_code ec;
  for (int i = 0; i < 10 && !ec; ++i) {
    clients.emplace_back(io);
    clients.back().connect(tcp::endpoint(net::ip::address_v4::loopback(), port), ec);
  }
  std::this_thread::sleep_for(300ms);
  const auto kept = server->openConnections();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
  ASSERT_FALSE(ec) << ec.message();
  // The clients take descriptors from the same process, so fewer than half were kept.
  EXPECT_LT(kept, 6);
  EXPECT_GE(kept, 1);
  std::size_t closedAtOnce = 0;
  for (tcp::socket& c : clients) {
    c.non_blocking(true);
    std::array<char, 16> none{};
    c.read_some(net::buffer(none), ec);
    closedAtOnce += ec == net::error::eof || ec == net::error::connection_reset ? 1 : 0;
  }
  EXPECT_EQ(closedAtOnce + static_cast<std::size_t>(kept), clients.size() + 1);
  Client after(port);
  ASSERT_TRUE(after.send(get("/board/" + key + "/time")));
  EXPECT_EQ(statusLine(after.read(3s).data), "HTTP/1.1 200 OK");
}
#endif

}  // namespace
}  // namespace vantreo
