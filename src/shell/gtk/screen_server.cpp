/*
 * Runs an HTTP server on a thread of its own and keeps an event stream open to each screen that
 * asks for one. serve, stop and publish queue closures on that thread's loop, where the server
 * state is changed, so it needs no locks; the stream count is atomic because other threads read
 * it. A connection is counted on arrival, then its requests pass onEarly, which answers refusals,
 * and onRequest, which serves files, the time, the logo or a stream. A published board goes
 * through the feed, and the messages that come out are appended to the open streams.
 */
#include "shell/gtk/screen_server.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <libsoup/soup.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "app/other_screens/feed.hpp"
#include "app/other_screens/routes.hpp"
#include "shell/gtk/glib_ptr.hpp"
#include "shell/page_files.hpp"
#include "shell/qr_code.hpp"

namespace vantreo {
namespace {

// More connections than this get 503 until others close.
constexpr std::size_t maxConnections = 64;
// A client that takes longer than this to send its request, or to take what is written to it,
// is dropped; so is a connection left idle between requests.
constexpr guint socketTimeoutSeconds = 20;
// While the board is quiet, screens still hear from us this often (they call a connection lost
// after 10 s of silence).
constexpr guint aliveSeconds = 4;
// Request headers need no bound of ours: libsoup refuses a head larger than 100 KiB.

using GBytesPtr = BoxedPtr<GBytes, g_bytes_unref>;

}  // namespace

// Callbacks get this object as a bare pointer, so it must not move or die before shutDown has
// stopped the listener, the server and the timer.
struct SoupScreenServer::Impl {
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  std::thread thread;

  // Touched on the server thread only.
  GObjectPtr<SoupServer> server;
  GObjectPtr<GSocketService> listener;
  // Open connections; shared with each connection's weak reference, which may outlive a restart.
  std::shared_ptr<std::size_t> openConnections = std::make_shared<std::size_t>(0);
  // Remote addresses of the connections beyond the cap, which get 503 (libsoup does not hand
  // the socket of a connection it was given to the handlers).
  std::shared_ptr<std::set<std::string>> overCap = std::make_shared<std::set<std::string>>();
  std::int64_t port = 0;
  std::string key;
  BoardFeed feed;
  std::vector<SoupServerMessage*> streams;  // each holds a reference
  GSource* alive = nullptr;
  // The version logoBytes and logoType were made from. It is set even when decoding gave nothing,
  // so a bad logo is not tried again on each request.
  std::string logoVersion;
  GBytesPtr logoBytes;
  std::string logoType;

  // A copy of streams.size() for other threads, which must not look at the vector while the server
  // thread changes it.
  std::atomic<std::int64_t> connected{0};

  Impl() {
    // Started in the body, once all members are initialised, because the thread uses context and
    // loop at once.
    thread = std::thread([this] {
      // GIO and libsoup attach their sources to the thread-default context, so what start creates
      // on this thread is driven by this loop and not by the window's.
      g_main_context_push_thread_default(context);
      g_main_loop_run(loop);
      g_main_context_pop_thread_default(context);
    });
  }

  ~Impl() {
    // run returns only after the loop has executed shutDown, so the loop is surely running when it
    // is told to quit. A quit before g_main_loop_run would be lost and join would wait forever.
    run([this] { shutDown(); });
    g_main_loop_quit(loop);
    thread.join();
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }

  // Queues the task on the server thread's loop. (g_main_context_invoke would run it on the
  // calling thread while the loop has not taken the context yet.)
  void queue(std::function<void()> task) {
    GSource* source = g_idle_source_new();
    // Idle sources have a lower priority by default, at which busy sockets could hold a task back.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, context);
    // The context keeps its own reference after the attach. The closure is deleted with the
    // source, whether it ran or not.
    g_source_unref(source);
  }

  // Runs the task on the server thread and waits for it.
  void run(const std::function<void()>& task) {
    // The closure may capture by reference because this frame waits for it. Never call run from
    // the server thread: it would wait for a task that only it can execute.
    std::promise<void> done;
    queue([&] {
      task();
      done.set_value();
    });
    done.get_future().wait();
  }

  // Runs the task on the server thread later; the caller does not wait.
  void post(std::function<void()> task) { queue(std::move(task)); }

  // A stream that has written everything sleeps until unpause makes libsoup look for the new
  // chunk. The text is copied, as it may be gone before the socket takes it.
  void sendToStream(SoupServerMessage* msg, const std::string& text) {
    soup_message_body_append(soup_server_message_get_response_body(msg), SOUP_MEMORY_COPY, text.data(), text.size());
    soup_server_message_unpause(msg);
  }

  void broadcast(const std::string& text) {
    for (SoupServerMessage* msg : streams) sendToStream(msg, text);
  }

  // Called for each request that ends, stream or not, so a message missing from the list is
  // normal.
  void forgetStream(SoupServerMessage* msg) {
    auto found = std::find(streams.begin(), streams.end(), msg);
    if (found == streams.end()) return;
    streams.erase(found);
    g_object_unref(msg);
    connected = static_cast<std::int64_t>(streams.size());
  }

  // Ends every stream cleanly; a screen reconnects and, with an old key, learns so.
  void endStreams() {
    // The list is emptied before the bodies are completed: should forgetStream be called for one
    // of these messages, it finds nothing, and the reference is dropped once, below.
    auto ending = std::move(streams);
    streams.clear();
    connected = 0;
    for (SoupServerMessage* msg : ending) {
      soup_message_body_complete(soup_server_message_get_response_body(msg));
      soup_server_message_unpause(msg);
      g_object_unref(msg);
    }
  }

  // Also works when nothing is being served, which start and the destructor rely on.
  void shutDown() {
    endStreams();
    if (alive) {
      g_source_destroy(alive);
      g_source_unref(alive);
      alive = nullptr;
    }
    if (listener) {
      g_socket_service_stop(listener.get());
      g_socket_listener_close(G_SOCKET_LISTENER(listener.get()));
    }
    listener.reset();
    if (server) soup_server_disconnect(server.get());
    server.reset();
    // Connections of the old server may die later. Their weak references hold the old counter and
    // set, so a late decrement cannot disturb the new count.
    openConnections = std::make_shared<std::size_t>(0);
    overCap = std::make_shared<std::set<std::string>>();
    port = 0;
  }

  Result<void> start(std::int64_t wantedPort, const std::string& wantedKey) {
    // On the same port the listener stays, and a new key only ends the streams. With 8080 being
    // served, a call for 8080 and the same key changes nothing, while one for 8081 closes 8080
    // before it tries the new port; if that fails, nothing is served.
    if (server && wantedPort == port) {
      if (wantedKey != key) {
        key = wantedKey;
        endStreams();
      }
      return {};
    }
    shutDown();
    // We accept the connections ourselves and hand them to libsoup, so every one is counted and
    // gets its time-out from the first moment, before it sends anything.
    auto accepting = adopt(g_socket_service_new());
    // Room for a burst of screens at once (the default queue holds 10).
    g_socket_listener_set_backlog(G_SOCKET_LISTENER(accepting.get()), 128);
    GErrorOut error;
    // Until the port is bound only locals are filled, so a failure leaves the stopped state from
    // shutDown and the next call starts afresh.
    if (!g_socket_listener_add_inet_port(G_SOCKET_LISTENER(accepting.get()), static_cast<guint16>(wantedPort), nullptr,
                                         &error)) {
      // GErrorOut overloads & to return its GError**, so this reads the pointer without taking it
      // over.
      GError* raw = *&error;
      if (raw && g_error_matches(raw, G_IO_ERROR, G_IO_ERROR_ADDRESS_IN_USE)) {
        return fail("Port " + std::to_string(wantedPort) + " is in use");
      }
      return fail("Cannot serve on port " + std::to_string(wantedPort) + ": " + error.message());
    }
    // raw-paths leaves percent-escapes in the path undecoded, so routing sees the path as the
    // client sent it.
    auto made = adopt(static_cast<SoupServer*>(g_object_new(SOUP_TYPE_SERVER, "raw-paths", TRUE, "server-header",
                                                            "vantreo", nullptr)));
    g_signal_connect(accepting.get(), "incoming", G_CALLBACK(onIncoming), this);
    // The service may start before the server member is set: connections are dispatched by this
    // thread's loop, which is busy here until start returns.
    g_socket_service_start(accepting.get());
    listener = std::move(accepting);
    server = std::move(made);
    port = wantedPort;
    key = wantedKey;
    // Both signals are needed: one reports requests that ran to their end, the other those cut
    // off, such as a stream whose screen went away.
    g_signal_connect(server.get(), "request-finished", G_CALLBACK(onRequestEnded), this);
    g_signal_connect(server.get(), "request-aborted", G_CALLBACK(onRequestEnded), this);
    soup_server_add_early_handler(server.get(), nullptr, onEarly, this, nullptr);
    soup_server_add_handler(server.get(), nullptr, onRequest, this, nullptr);
    // The reference from creation stays in alive, next to the context's own, until shutDown
    // destroys the source and drops it.
    alive = g_timeout_source_new_seconds(aliveSeconds);
    g_source_set_callback(
        alive,
        [](gpointer self) -> gboolean {
          static_cast<Impl*>(self)->broadcast(BoardFeed::aliveMessage());
          return G_SOURCE_CONTINUE;
        },
        this, nullptr);
    g_source_attach(alive, context);
    return {};
  }

  // The text of an internet address includes the port, so two connections from one host are
  // separate entries in overCap.
  static std::string addressText(GSocketAddress* address) {
    return address ? takeString(g_socket_connectable_to_string(G_SOCKET_CONNECTABLE(address))) : std::string();
  }

  // Called by GObject when the connection dies. count is a heap copy of the shared_ptr, made in
  // onIncoming and deleted here, which keeps the counter alive for as long as a connection has to
  // lower it.
  static void onConnectionGone(gpointer count, GObject*) {
    auto* held = static_cast<std::shared_ptr<std::size_t>*>(count);
    --**held;
    delete held;
  }

  // Holds a share of the set the address was entered in, so the erase still works after shutDown
  // has replaced overCap.
  struct Refused {
    std::shared_ptr<std::set<std::string>> set;
    std::string address;
  };

  static void onRefusedGone(gpointer data, GObject*) {
    auto* refused = static_cast<Refused*>(data);
    refused->set->erase(refused->address);
    delete refused;
  }

  static gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    g_socket_set_timeout(g_socket_connection_get_socket(connection), socketTimeoutSeconds);
    auto local = adopt(g_socket_connection_get_local_address(connection, nullptr));
    auto remote = adopt(g_socket_connection_get_remote_address(connection, nullptr));
    // With 63 open, one more is counted and makes 64; the next is not counted, only noted by
    // address. It still goes to libsoup, so that onEarly can answer it with a 503.
    if (*self->openConnections >= maxConnections) {
      std::string address = addressText(remote.get());
      self->overCap->insert(address);
      g_object_weak_ref(G_OBJECT(connection), onRefusedGone, new Refused{self->overCap, std::move(address)});
    } else {
      ++*self->openConnections;
      g_object_weak_ref(G_OBJECT(connection), onConnectionGone, new std::shared_ptr<std::size_t>(self->openConnections));
    }
    if (!soup_server_accept_iostream(self->server.get(), G_IO_STREAM(connection), local.get(), remote.get(), nullptr)) {
      // The weak reference set above still settles the count or the set once the connection object
      // goes.
      g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    }
    return TRUE;
  }

  static void onRequestEnded(SoupServer*, SoupServerMessage* msg, gpointer data) {
    static_cast<Impl*>(data)->forgetStream(msg);
  }

  static void addHeaders(SoupServerMessage* msg, const char* policy, const char* cache) {
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    soup_message_headers_replace(headers, "Content-Security-Policy", policy);
    soup_message_headers_replace(headers, "Referrer-Policy", "no-referrer");
    soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_replace(headers, "X-Frame-Options", "DENY");
    soup_message_headers_replace(headers, "Cache-Control", cache);
  }

  static void respond(SoupServerMessage* msg, int status, const char* type, std::string_view body,
                      const char* policy = screenDataPolicy, const char* cache = "no-store") {
    addHeaders(msg, policy, cache);
    soup_server_message_set_status(msg, static_cast<guint>(status), nullptr);
    // Copied because callers pass temporaries, such as the JSON text of the time route.
    soup_server_message_set_response(msg, type, SOUP_MEMORY_COPY, body.data(), body.size());
  }

  // Refusals are answered before any request body is read.
  static void onEarly(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // The test for an empty set comes first, to spare building the address text for each request
    // in the usual case.
    if (!self->overCap->empty() && self->overCap->contains(addressText(soup_server_message_get_remote_address(msg)))) {
      // Closing after the answer ends the connection, and onRefusedGone then takes its address out
      // of the set.
      soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Connection", "close");
      respond(msg, 503, "text/plain; charset=utf-8", "too many screens\n");
      return;
    }
    const ScreenRequest request = self->route(msg);
    switch (request.route) {
      case ScreenRoute::MethodNotAllowed:
        soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Allow", "GET, HEAD");
        respond(msg, 405, "text/plain; charset=utf-8", "method not allowed\n");
        break;
      case ScreenRoute::NotFound: respond(msg, 404, "text/plain; charset=utf-8", "not found\n"); break;
      case ScreenRoute::WrongKey: respond(msg, 403, "text/html; charset=utf-8", wrongKeyPage()); break;
      // No status is set here, which is how onRequest knows that the request is still unanswered.
      default: break;
    }
  }

  // The key is read at each call, so a changed key counts from the next request on, even on a
  // connection that is already open.
  ScreenRequest route(SoupServerMessage* msg) const {
    GUri* uri = soup_server_message_get_uri(msg);
    const char* path = uri ? g_uri_get_path(uri) : nullptr;
    return routeScreenRequest(soup_server_message_get_method(msg), path ? path : "", key);
  }

  static void onRequest(SoupServer*, SoupServerMessage* msg, const char*, GHashTable* query, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // A status other than 0 means onEarly has answered; going on would overwrite the refusal.
    if (soup_server_message_get_status(msg) != 0) return;
    const ScreenRequest request = self->route(msg);
    const bool head = std::string_view(soup_server_message_get_method(msg)) == "HEAD";
    switch (request.route) {
      case ScreenRoute::Redirect: {
        // A 301 may be cached by default, and this target holds a key that can change, hence
        // no-store.
        addHeaders(msg, screenDataPolicy, "no-store");
        const std::string target = "/board/" + self->key + "/";
        soup_server_message_set_redirect(msg, 301, target.c_str());
        break;
      }
      case ScreenRoute::Page: self->serveFile(msg, "screen.html", screenPagePolicy); break;
      case ScreenRoute::Asset: self->serveFile(msg, request.asset, screenDataPolicy); break;
      case ScreenRoute::Time: {
        // g_get_real_time counts microseconds, so 1700000000123456 is sent as 1700000000123
        // milliseconds.
        const std::string body = "{\"now\":" + std::to_string(g_get_real_time() / 1000) + "}";
        respond(msg, 200, "application/json", body);
        break;
      }
      case ScreenRoute::Logo: self->serveLogo(msg, query); break;
      case ScreenRoute::Events: self->openStream(msg, head); break;
      default: respond(msg, 404, "text/plain; charset=utf-8", "not found\n"); break;
    }
  }

  void serveFile(SoupServerMessage* msg, std::string_view path, const char* policy) {
    for (const PageFile& file : pageFiles()) {
      if (file.path != path) continue;
      addHeaders(msg, policy, "no-cache");
      soup_server_message_set_status(msg, 200, nullptr);
      // The page's bytes live as long as the program: no copy.
      soup_server_message_set_response(msg, std::string(file.mediaType).c_str(), SOUP_MEMORY_STATIC, reinterpret_cast<const char*>(file.data),
                                       file.size);
      return;
    }
    respond(msg, 404, "text/plain; charset=utf-8", "not found\n");
  }

  void serveLogo(SoupServerMessage* msg, GHashTable* query) {
    if (feed.logoVersion().empty()) {
      respond(msg, 404, "text/plain; charset=utf-8", "no logo\n");
      return;
    }
    // Decoded once per version and then served from logoBytes. An address that does not split, or
    // whose type is not image/, leaves logoBytes null and gives the 404 below.
    if (logoVersion != feed.logoVersion()) {
      DataAddress address;
      logoBytes.reset();
      if (splitDataAddress(feed.logoAddress(), address) && address.mediaType.starts_with("image/")) {
        gsize size = 0;
        const std::string text(address.base64);
        guchar* decoded = g_base64_decode(text.c_str(), &size);
        // The GBytes takes over the decoded buffer, so there is no g_free here.
        logoBytes.reset(g_bytes_new_take(decoded, size));
        logoType = address.mediaType;
      }
      logoVersion = feed.logoVersion();
    }
    if (!logoBytes) {
      respond(msg, 404, "text/plain; charset=utf-8", "no logo\n");
      return;
    }
    // The address carries the version, so an answer for it never changes.
    const char* asked = query ? static_cast<const char*>(g_hash_table_lookup(query, "v")) : nullptr;
    // Only a request whose v equals the current version may be kept for a year (31536000 s = 365
    // days). With another v, or none, the client must ask again before using its copy.
    const bool versioned = asked && logoVersion == asked;
    addHeaders(msg, screenDataPolicy, versioned ? "public, max-age=31536000, immutable" : "no-cache");
    soup_server_message_set_status(msg, 200, nullptr);
    gsize size = 0;
    const void* bytes = g_bytes_get_data(logoBytes.get(), &size);
    // Copied because a newer logo may replace logoBytes while this answer is still being written.
    soup_server_message_set_response(msg, logoType.c_str(), SOUP_MEMORY_COPY, static_cast<const char*>(bytes), size);
  }

  void openStream(SoupServerMessage* msg, bool head) {
    addHeaders(msg, screenDataPolicy, "no-store");
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    soup_message_headers_set_content_type(headers, "text/event-stream; charset=utf-8", nullptr);
    soup_server_message_set_status(msg, 200, nullptr);
    // HEAD gets the headers alone; it is not kept as a stream and so not counted as a screen.
    if (head) return;
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    SoupMessageBody* body = soup_server_message_get_response_body(msg);
    // Without this libsoup would keep the chunks already sent, and a stream open for days would
    // grow in memory.
    soup_message_body_set_accumulate(body, FALSE);
    for (const std::string& text : feed.openingMessages()) {
      soup_message_body_append(body, SOUP_MEMORY_COPY, text.data(), text.size());
    }
    // The opening messages and this registration happen in one go on the server thread, so no
    // broadcast can fall between them and be missed. The added reference keeps msg valid until
    // forgetStream or endStreams drops it.
    streams.push_back(static_cast<SoupServerMessage*>(g_object_ref(msg)));
    connected = static_cast<std::int64_t>(streams.size());
  }

  void takeBoard(const std::string& board) {
    // The feed is updated even with no stream open, since openStream takes its opening messages
    // from it.
    auto changed = feed.update(board);
    if (!changed) return;
    for (const std::string& text : *changed) broadcast(text);
  }
};

SoupScreenServer::SoupScreenServer() : impl(std::make_unique<Impl>()) {}

// Defined here, where Impl is a complete type, as the unique_ptr needs in order to delete it.
SoupScreenServer::~SoupScreenServer() = default;

Result<void> SoupScreenServer::serve(std::int64_t port, const std::string& key) {
  Result<void> result;
  // Waits for the server thread, so result is filled before it is returned.
  impl->run([&] { result = impl->start(port, key); });
  return result;
}

void SoupScreenServer::stop() {
  impl->run([&] { impl->shutDown(); });
}

void SoupScreenServer::publish(std::string board) {
  // The bare pointer stays valid: the destructor queues shutDown behind earlier tasks of the same
  // priority and waits for it.
  impl->post([impl = impl.get(), board = std::move(board)] { impl->takeBoard(board); });
}

std::int64_t SoupScreenServer::connectedScreens() { return impl->connected; }

QrPicture SoupScreenServer::qrCode(const std::string& text) { return qrPictureOf(text); }

// Uses nothing from impl, so it runs on the caller's thread. A failed getifaddrs gives an empty
// list.
std::vector<std::string> SoupScreenServer::hostAddresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // An interface can be listed without an address, so the pointer is tested before the family is
    // read.
    if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP)) continue;
    char text[INET6_ADDRSTRLEN] = {};
    const int family = entry->ifa_addr->sa_family;
    if (family == AF_INET) {
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
    } else if (family == AF_INET6) {
      inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(entry->ifa_addr)->sin6_addr, text, sizeof text);
    } else {
      continue;
    }
    // The same address may turn up on more than one entry; the first one sets its place in the
    // list.
    if (std::find(out.begin(), out.end(), text) == out.end()) out.emplace_back(text);
  }
  freeifaddrs(list);
  return out;
}

}  // namespace vantreo
