#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/other_screens/screens.hpp"

namespace vantreo {

// A file of the screen page the server hands out ("screen.html", "assets/NAME"); the bytes
// must outlive the server (the page is compiled into the program).
struct ScreenFile {
  std::string_view path;
  std::string_view mediaType;
  std::string_view bytes;
};

// The connection policy. The defaults are the program's; tests shorten the times.
struct ScreenServerLimits {
  // Open sockets at once; one more is closed as soon as it is accepted, unread.
  std::size_t maxConnections = 64;
  // A request head must arrive whole within this time, or the socket is dropped.
  std::chrono::milliseconds headTime{5000};
  // A client that takes longer than this to take what is written to it is dropped.
  std::chrono::milliseconds writeTime{20000};
  // While the board is quiet, screens still hear from us this often (they call a stream lost
  // after 10 s of silence).
  std::chrono::milliseconds aliveEvery{4000};
  // While the port is taken by another program, it is asked for again this often.
  std::chrono::milliseconds portRetryEvery{3000};
  // A request head larger than this is refused (browsers send well under 4 KiB).
  std::size_t headBytes = 16 * 1024;
  // What a stream may have waiting for a reader that does not read; beyond it the reader is
  // dropped, so a stalled screen never holds more than this.
  std::size_t queuedBytes = 1024 * 1024;
};

// Serves the board to other screens over HTTP (Boost.Beast), on a thread of its own, so no
// screen, however slow or hostile, ever holds up the caller. Every method may be called from
// any thread but the server's own; serve() and stop() wait only for that thread, never for a
// screen; publish() only queues.
//
//   ScreenHttpServer server(files, qrPictureOf);
//   server.serve(47100, key);   // "Port 47100 is in use" while taken; it keeps trying then
//   server.publish(boardJson);  // what the main page publishes (see BoardFeed)
//   server.stop();              // also done by the destructor
class ScreenHttpServer : public ScreenServing {
 public:
  using QrMaker = std::function<QrPicture(const std::string&)>;

  ScreenHttpServer(std::vector<ScreenFile> files, QrMaker qr, ScreenServerLimits limits = {});
  ~ScreenHttpServer() override;
  ScreenHttpServer(const ScreenHttpServer&) = delete;
  ScreenHttpServer& operator=(const ScreenHttpServer&) = delete;

  // Port 0 takes any free port (tests); boundPort() tells which.
  Result<void> serve(std::int64_t port, const std::string& key) override;
  void stop() override;
  void publish(std::string board) override;
  std::int64_t connectedScreens() override;
  bool listening() override;
  std::vector<platform::HostAddress> hostAddresses() override;
  QrPicture qrCode(const std::string& text) override;

  std::uint16_t boundPort();
  // Sockets open now, streams or not.
  std::int64_t openConnections();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl;
};

}  // namespace vantreo
