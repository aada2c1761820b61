#include "app/other_screens/http_server.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/detail/base64.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <future>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "app/other_screens/feed.hpp"
#include "app/other_screens/routes.hpp"

namespace vantreo {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using Bytes = std::shared_ptr<const std::string>;

// After an answer, what the client still sends is read and thrown away for this long, so the
// answer reaches it before the socket closes (closing on unread bytes resets the connection).
constexpr std::chrono::milliseconds lingerTime{1000};
constexpr std::size_t lingerBytes = 16 * 1024 * 1024;
// After the system refused to hand out a socket (no descriptors left), accept again after this.
constexpr std::chrono::milliseconds acceptPause{1000};
// One warning of a kind at most this often, however hard the server is pushed.
constexpr std::chrono::seconds warnEvery{60};

class Connection;

// What the server thread shares with every connection. Touched on the server thread only,
// but the counts, which any thread reads.
struct Hub : std::enable_shared_from_this<Hub> {
  Hub(net::io_context& context, std::vector<ScreenFile> served, ScreenServerLimits limited)
      : io(context), files(std::move(served)), limits(limited), alive(context), retry(context), pause(context) {}

  net::io_context& io;
  const std::vector<ScreenFile> files;
  const ScreenServerLimits limits;

  std::string key;
  std::int64_t wantedPort = 0;  // the port asked for, also while it is in use
  BoardFeed feed;
  std::set<Connection*> open;
  std::vector<std::shared_ptr<Connection>> streams;
  std::vector<tcp::acceptor> acceptors;
  net::steady_timer alive;
  net::steady_timer retry;
  net::steady_timer pause;
  bool stopping = false;
  // Grows with every shut-down, so a timer that fired just before one does nothing after it.
  std::uint64_t generation = 0;

  std::string logoVersion;
  Bytes logoBytes;
  std::string logoType;

  struct Warned {
    Clock::time_point last{};
    std::uint64_t quiet = 0;
  };
  std::map<std::string, Warned> warned;

  std::atomic<std::int64_t> streamCount{0};
  std::atomic<std::int64_t> openCount{0};
  std::atomic<bool> listening{false};
  std::atomic<std::uint16_t> port{0};

  // One line on standard error, at most one of a kind a minute (with how many were held back).
  void warn(const std::string& kind, const std::string& text) {
    Warned& w = warned[kind];
    const auto now = Clock::now();
    if (w.last != Clock::time_point{} && now - w.last < warnEvery) {
      ++w.quiet;
      return;
    }
    std::cerr << "Other screens: " << text;
    if (w.quiet > 0) std::cerr << " (" << w.quiet << " more since the last such line)";
    std::cerr << '\n';
    w.last = now;
    w.quiet = 0;
  }

  void broadcast(const Bytes& text);
  void endStreams();
  void closeAll();
  void startAlive();
  void accept(tcp::acceptor& acceptor);
  Result<void> listen(std::int64_t port);
  void retryLater();
  void shutDown();
  Bytes logo();
};

template <class Body>
void addHeaders(http::response<Body>& res, const char* policy, const char* cache) {
  res.set(http::field::server, "vantreo");
  res.set("Content-Security-Policy", policy);
  res.set("Referrer-Policy", "no-referrer");
  res.set("X-Content-Type-Options", "nosniff");
  res.set("X-Frame-Options", "DENY");
  res.set(http::field::cache_control, cache);
  // One request a connection: every answer says so.
  res.keep_alive(false);
}

std::string_view queryValue(std::string_view target, std::string_view name) {
  const auto mark = target.find('?');
  if (mark == std::string_view::npos) return {};
  std::string_view query = target.substr(mark + 1);
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') {
      return pair.substr(name.size() + 1);
    }
    if (amp == std::string_view::npos) break;
    query = query.substr(amp + 1);
  }
  return {};
}

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(std::shared_ptr<Hub> shared, tcp::socket socket)
      : hub(std::move(shared)), stream(std::move(socket)), buffer(hub->limits.headBytes) {}

  ~Connection() { closeNow(); }

  void start() {
    hub->open.insert(this);
    hub->openCount = static_cast<std::int64_t>(hub->open.size());
    parser.emplace();
    parser->header_limit(static_cast<std::uint32_t>(hub->limits.headBytes));
    // The body is never read, so its size alone must not fail the head: it gets its own answer.
    parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    // The whole head within the time, however it trickles in.
    stream.expires_after(hub->limits.headTime);
    http::async_read_header(stream, buffer, *parser,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHead(ec); });
  }

  // Drops the socket now; whatever is pending ends with an error and lets the object go.
  void closeNow() {
    if (closed) return;
    closed = true;
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream.socket().close(ignored);
    queue.clear();
    queued = 0;
    hub->open.erase(this);
    hub->openCount = static_cast<std::int64_t>(hub->open.size());
  }

  // Ends a stream: the closing chunk, then the socket.
  void close() {
    if (streaming) leaveStreams();
    closeNow();
  }

  void send(const Bytes& text) {
    if (closed || !streaming) return;
    if (queued + text->size() > hub->limits.queuedBytes) {
      // A reader this far behind is not reading: let it go, and its memory with it.
      close();
      return;
    }
    queue.push_back(text);
    queued += text->size();
    if (!writing) writeNext();
  }

  void finish() {
    if (closed || !streaming) return;
    ending = true;
    if (!writing) writeNext();
  }

 private:
  void leaveStreams() {
    streaming = false;
    auto& list = hub->streams;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& c) { return c.get() == this; }), list.end());
    hub->streamCount = static_cast<std::int64_t>(list.size());
  }

  void onHead(beast::error_code ec) {
    if (closed) return;
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
      respond(431, "text/plain; charset=utf-8", "request head too large\n");
      return;
    }
    // A body announced by its length is found as the head ends: the head itself is whole.
    if (ec == http::error::unexpected_body && parser->is_header_done()) ec = {};
    if (ec) {
      // A head that did not come whole in time, a client gone, or no HTTP at all.
      closeNow();
      return;
    }
    const auto& req = parser->get();
    const std::string method(req.method_string());
    target = std::string(req.target());
    head = req.method() == http::verb::head;
    if (method != "GET" && method != "HEAD") {
      respond(405, "text/plain; charset=utf-8", "method not allowed\n", [](auto& res) { res.set(http::field::allow, "GET, HEAD"); });
      return;
    }
    // A request here never has a body; what would follow is not read into memory.
    const auto length = parser->content_length();
    if ((length && *length > 0) || parser->chunked()) {
      respond(413, "text/plain; charset=utf-8", "a request to this board has no body\n");
      return;
    }
    const ScreenRequest request = routeScreenRequest(method, target, hub->key);
    switch (request.route) {
      case ScreenRoute::Redirect:
        respond(301, "text/plain; charset=utf-8", "", [this](auto& res) {
          res.set(http::field::location, "/board/" + hub->key + "/");
        });
        break;
      case ScreenRoute::Page: serveFile("screen.html", screenPagePolicy); break;
      case ScreenRoute::Asset: serveFile(request.asset, screenDataPolicy); break;
      case ScreenRoute::Time: {
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch());
        respond(200, "application/json", "{\"now\":" + std::to_string(now.count()) + "}");
        break;
      }
      case ScreenRoute::Logo: serveLogo(); break;
      case ScreenRoute::Events: openStream(); break;
      case ScreenRoute::WrongKey: respond(403, "text/html; charset=utf-8", std::string(wrongKeyPage())); break;
      case ScreenRoute::MethodNotAllowed:
        respond(405, "text/plain; charset=utf-8", "method not allowed\n");
        break;
      case ScreenRoute::NotFound: respond(404, "text/plain; charset=utf-8", "not found\n"); break;
    }
  }

  void serveFile(std::string_view path, const char* policy) {
    for (const ScreenFile& file : hub->files) {
      if (file.path != path) continue;
      // The page's bytes live as long as the program: no copy.
      respondWith(200, std::string(file.mediaType), file.bytes, nullptr, policy, "no-cache", [](auto&) {});
      return;
    }
    respond(404, "text/plain; charset=utf-8", "not found\n");
  }

  void serveLogo() {
    Bytes bytes = hub->logo();
    if (!bytes) {
      respond(404, "text/plain; charset=utf-8", "no logo\n");
      return;
    }
    // The address carries the version, so an answer for it never changes.
    const bool versioned = queryValue(target, "v") == hub->logoVersion;
    respondWith(200, hub->logoType, *bytes, bytes, screenDataPolicy,
                versioned ? "public, max-age=31536000, immutable" : "no-cache", [](auto&) {});
  }

  template <class Extra = void (*)(http::response<http::span_body<const char>>&)>
  void respond(unsigned status, const std::string& type, std::string body, Extra extra = [](auto&) {}) {
    auto owned = std::make_shared<const std::string>(std::move(body));
    respondWith(status, type, *owned, owned, screenDataPolicy, "no-store", extra);
  }

  // Writes one whole answer (its head only for HEAD), then lets the connection go.
  template <class Extra>
  void respondWith(unsigned status, const std::string& type, std::string_view body, std::shared_ptr<const void> keep,
                   const char* policy, const char* cache, Extra extra) {
    using Response = http::response<http::span_body<const char>>;
    auto res = std::make_shared<Response>(static_cast<http::status>(status), 11);
    addHeaders(*res, policy, cache);
    res->set(http::field::content_type, type);
    extra(*res);
    if (!head) res->body() = beast::span<const char>(body.data(), body.size());
    res->content_length(body.size());
    parser.reset();
    stream.expires_after(hub->limits.writeTime);
    http::async_write(stream, *res,
                      [self = shared_from_this(), res, keep = std::move(keep)](beast::error_code ec, std::size_t) {
                        if (ec) {
                          self->closeNow();
                          return;
                        }
                        self->linger();
                      });
  }

  void linger() {
    if (closed) return;
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream.expires_after(lingerTime);
    drain(true);
  }

  // Reads what the client sends into one small buffer and forgets it: until it closes (or,
  // when bounded, for a short time), so memory never grows with what a client sends.
  void drain(bool bounded) {
    if (closed) return;
    auto handler = [self = shared_from_this(), bounded](beast::error_code ec, std::size_t n) {
      self->drained += n;
      if (ec || (bounded && self->drained > lingerBytes)) {
        self->close();
        return;
      }
      self->drain(bounded);
    };
    if (bounded) {
      stream.async_read_some(net::buffer(scratch), std::move(handler));
    } else {
      // No time limit while a screen watches the stream: this only notices that it left.
      stream.socket().async_read_some(net::buffer(scratch), std::move(handler));
    }
  }

  void openStream() {
    using Response = http::response<http::empty_body>;
    auto res = std::make_shared<Response>(http::status::ok, 11);
    addHeaders(*res, screenDataPolicy, "no-store");
    res->set(http::field::content_type, "text/event-stream; charset=utf-8");
    if (head) {
      res->content_length(0);
      res->erase(http::field::content_length);
    } else {
      res->chunked(true);
    }
    parser.reset();
    auto writer = std::make_shared<http::response_serializer<http::empty_body>>(*res);
    stream.expires_after(hub->limits.writeTime);
    http::async_write_header(stream, *writer, [self = shared_from_this(), res, writer](beast::error_code ec, std::size_t) {
      self->stream.expires_never();
      if (ec) {
        self->closeNow();
        return;
      }
      if (self->head) {
        self->linger();
        return;
      }
      self->joinStreams();
    });
  }

  void joinStreams() {
    if (closed || hub->stopping) return;
    streaming = true;
    hub->streams.push_back(shared_from_this());
    hub->streamCount = static_cast<std::int64_t>(hub->streams.size());
    for (std::string& text : hub->feed.openingMessages()) send(std::make_shared<const std::string>(std::move(text)));
    drain(false);
  }

  void writeNext() {
    if (closed) return;
    if (queue.empty()) {
      if (!ending) return;
      writing = true;
      stream.expires_after(hub->limits.writeTime);
      net::async_write(stream, http::make_chunk_last(), [self = shared_from_this()](beast::error_code, std::size_t) {
        self->writing = false;
        self->close();
      });
      return;
    }
    writing = true;
    Bytes text = queue.front();
    stream.expires_after(hub->limits.writeTime);
    net::async_write(stream, http::make_chunk(net::buffer(*text)),
                     [self = shared_from_this(), text](beast::error_code ec, std::size_t) {
                       self->writing = false;
                       if (self->closed) return;
                       self->stream.expires_never();
                       if (ec) {
                         // A reader that took nothing for the whole write time, or is gone.
                         self->close();
                         return;
                       }
                       self->queued -= text->size();
                       self->queue.pop_front();
                       self->writeNext();
                     });
  }

  std::shared_ptr<Hub> hub;
  beast::tcp_stream stream;
  beast::flat_buffer buffer;
  std::optional<http::request_parser<http::empty_body>> parser;
  std::string target;
  bool head = false;
  bool closed = false;
  bool streaming = false;
  bool writing = false;
  bool ending = false;
  std::deque<Bytes> queue;
  std::size_t queued = 0;
  std::size_t drained = 0;
  std::array<char, 4096> scratch{};
};

void Hub::broadcast(const Bytes& text) {
  // A copy: a send may drop a reader that is too far behind, which leaves the list.
  const auto receivers = streams;
  for (const auto& c : receivers) c->send(text);
}

void Hub::endStreams() {
  const auto ending = streams;
  for (const auto& c : ending) c->finish();
}

void Hub::closeAll() {
  const std::vector<Connection*> all(open.begin(), open.end());
  for (Connection* c : all) c->close();
}

void Hub::startAlive() {
  alive.expires_after(limits.aliveEvery);
  alive.async_wait([this, round = generation](beast::error_code ec) {
    if (ec || stopping || round != generation) return;
    static const Bytes message = std::make_shared<const std::string>(BoardFeed::aliveMessage());
    broadcast(message);
    startAlive();
  });
}

void Hub::accept(tcp::acceptor& acceptor) {
  acceptor.async_accept([this, &acceptor, round = generation](beast::error_code ec, tcp::socket socket) {
    if (stopping || round != generation || ec == net::error::operation_aborted || !acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors, mostly: wait rather than spin, and say so once in a while.
      warn("accept", "cannot accept a connection: " + ec.message());
      pause.expires_after(acceptPause);
      pause.async_wait([this, &acceptor, round](beast::error_code waited) {
        if (!waited && !stopping && round == generation && acceptor.is_open()) accept(acceptor);
      });
      return;
    }
    if (open.size() >= limits.maxConnections) {
      // Over the cap: closed at once, unread.
      beast::error_code ignored;
      socket.close(ignored);
    } else if (platform::nearDescriptorLimit(static_cast<std::intptr_t>(socket.native_handle()))) {
      beast::error_code ignored;
      socket.close(ignored);
      warn("descriptors", "a connection was refused to keep files for the board");
    } else {
      std::make_shared<Connection>(shared_from_this(), std::move(socket))->start();
    }
    accept(acceptor);
  });
}

Result<void> Hub::listen(std::int64_t wanted) {
  beast::error_code ec;
  tcp::acceptor v4(io);
  const auto number = static_cast<unsigned short>(wanted);
  v4.open(tcp::v4(), ec);
#ifndef _WIN32
  // Not on Windows, where this would let us take a port another program holds.
  if (!ec) v4.set_option(net::socket_base::reuse_address(true), ec);
#endif
  if (!ec) v4.bind(tcp::endpoint(net::ip::address_v4::any(), number), ec);
  if (!ec) v4.listen(128, ec);  // room for a burst of screens at once
  if (ec) {
    if (ec == net::error::address_in_use) return fail("Port " + std::to_string(wanted) + " is in use");
    return fail("Cannot serve on port " + std::to_string(wanted) + ": " + ec.message());
  }
  const unsigned short bound = v4.local_endpoint().port();
  acceptors.push_back(std::move(v4));
  // IPv6 beside it where the computer has it; without it, IPv4 alone.
  tcp::acceptor v6(io);
  v6.open(tcp::v6(), ec);
  if (!ec) v6.set_option(net::ip::v6_only(true), ec);
#ifndef _WIN32
  if (!ec) v6.set_option(net::socket_base::reuse_address(true), ec);
#endif
  if (!ec) v6.bind(tcp::endpoint(net::ip::address_v6::any(), bound), ec);
  if (!ec) v6.listen(128, ec);
  if (!ec) acceptors.push_back(std::move(v6));
  port = bound;
  listening = true;
  for (tcp::acceptor& acceptor : acceptors) accept(acceptor);
  startAlive();
  return {};
}

void Hub::retryLater() {
  retry.expires_after(limits.portRetryEvery);
  retry.async_wait([this, round = generation](beast::error_code ec) {
    if (ec || stopping || listening || round != generation) return;
    if (listen(wantedPort)) {
      std::cerr << "Other screens: port " << wantedPort << " is free again; serving on it\n";
    } else {
      retryLater();
    }
  });
}

void Hub::shutDown() {
  beast::error_code ignored;
  stopping = true;
  ++generation;
  for (tcp::acceptor& acceptor : acceptors) acceptor.close(ignored);
  acceptors.clear();
  alive.cancel();
  retry.cancel();
  pause.cancel();
  closeAll();
  streams.clear();
  streamCount = 0;
  listening = false;
  port = 0;
}

Bytes Hub::logo() {
  if (feed.logoVersion().empty()) return nullptr;
  if (logoVersion != feed.logoVersion()) {
    logoBytes.reset();
    DataAddress address;
    if (splitDataAddress(feed.logoAddress(), address) && address.mediaType.starts_with("image/")) {
      std::string decoded(beast::detail::base64::decoded_size(address.base64.size()), '\0');
      const auto used = beast::detail::base64::decode(decoded.data(), address.base64.data(), address.base64.size());
      decoded.resize(used.first);
      logoBytes = std::make_shared<const std::string>(std::move(decoded));
      logoType = address.mediaType;
    }
    logoVersion = feed.logoVersion();
  }
  return logoBytes;
}

}  // namespace

struct ScreenHttpServer::Impl {
  Impl(std::vector<ScreenFile> files, QrMaker qrMaker, ScreenServerLimits limits)
      : qr(std::move(qrMaker)), work(net::make_work_guard(io)) {
    hub = std::make_shared<Hub>(io, std::move(files), limits);
    thread = std::thread([this] { io.run(); });
  }

  ~Impl() {
    run([this] { hub->shutDown(); });
    // Every socket and timer is closed: the loop ends when their last handlers have run.
    work.reset();
    thread.join();
  }

  // Runs the task on the server thread and waits for it.
  template <class Task>
  void run(Task task) {
    std::promise<void> done;
    net::post(io, [&] {
      task();
      done.set_value();
    });
    done.get_future().wait();
  }

  QrMaker qr;
  net::io_context io{1};
  net::executor_work_guard<net::io_context::executor_type> work;
  std::shared_ptr<Hub> hub;
  std::thread thread;
};

ScreenHttpServer::ScreenHttpServer(std::vector<ScreenFile> files, QrMaker qr, ScreenServerLimits limits)
    : impl(std::make_shared<Impl>(std::move(files), std::move(qr), limits)) {}

ScreenHttpServer::~ScreenHttpServer() = default;

Result<void> ScreenHttpServer::serve(std::int64_t port, const std::string& key) {
  if (auto ok = checkScreensPort(port); !ok && port != 0) return std::unexpected(ok.error());
  Result<void> result;
  impl->run([&] {
    Hub& hub = *impl->hub;
    hub.stopping = false;
    if (port == hub.wantedPort && (hub.listening || !hub.acceptors.empty())) {
      if (key != hub.key) {
        hub.key = key;
        // Screens on the old address reconnect and learn that it is gone.
        hub.endStreams();
      }
      return;
    }
    hub.shutDown();
    hub.stopping = false;
    hub.key = key;
    hub.wantedPort = port;
    result = hub.listen(port);
    if (!result && port != 0 && result.error().message.ends_with("is in use")) {
      std::cerr << "Other screens: port " << port << " is in use; trying again every "
                << std::chrono::duration_cast<std::chrono::seconds>(hub.limits.portRetryEvery).count() << " s until it frees\n";
      hub.retryLater();
    }
  });
  return result;
}

void ScreenHttpServer::stop() {
  impl->run([&] {
    impl->hub->shutDown();
    impl->hub->wantedPort = 0;
  });
}

void ScreenHttpServer::publish(std::string board) {
  net::post(impl->io, [hub = impl->hub, board = std::move(board)] {
    auto changed = hub->feed.update(board);
    if (!changed) return;
    for (std::string& text : *changed) hub->broadcast(std::make_shared<const std::string>(std::move(text)));
  });
}

std::int64_t ScreenHttpServer::connectedScreens() { return impl->hub->streamCount; }

bool ScreenHttpServer::listening() { return impl->hub->listening; }

std::vector<platform::HostAddress> ScreenHttpServer::hostAddresses() { return platform::hostAddresses(); }

QrPicture ScreenHttpServer::qrCode(const std::string& text) { return impl->qr ? impl->qr(text) : QrPicture{}; }

std::uint16_t ScreenHttpServer::boundPort() { return impl->hub->port; }

std::int64_t ScreenHttpServer::openConnections() { return impl->hub->openCount; }

}  // namespace vantreo
