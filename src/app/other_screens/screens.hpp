#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/other_screens/screens_file.hpp"
#include "state/error.hpp"

namespace vantreo {

// A QR code drawn as one SVG path of unit squares, with a quiet zone of four modules.
struct QrPicture {
  std::string path;
  std::int64_t size = 0;  // modules a side, quiet zone included
};

// The HTTP side of other screens, provided by the shell (libsoup there). Every method may be
// called from any thread and must return without waiting for a screen.
class ScreenServing {
 public:
  virtual ~ScreenServing() = default;
  // Starts (or restarts) serving on the port with the key; an error text the page shows,
  // such as "Port 47100 is in use", when the port cannot be had.
  virtual Result<void> serve(std::int64_t port, const std::string& key) = 0;
  virtual void stop() = 0;
  // The board the main page last published (see BoardFeed); kept also while not serving.
  virtual void publish(std::string board) = 0;
  virtual std::int64_t connectedScreens() = 0;
  // The machine's own IP addresses, in no particular order.
  virtual std::vector<std::string> hostAddresses() = 0;
  // The QR code of an address (the QR library is the shell's, so the core builds anywhere).
  virtual QrPicture qrCode(const std::string& text) = 0;
};

// What the "Other screens" section shows.
struct ScreensStatus {
  bool enabled = false;
  std::int64_t port = defaultScreensPort;
  std::vector<std::string> addresses;  // empty while off
  std::string qrPath;                  // SVG path of the first address's QR code, one unit a module
  std::int64_t qrSize = 0;             // modules a side, quiet zone included
  std::int64_t connected = 0;
  std::string error;                   // why serving failed, empty when all is well
};

// The addresses to open, one per IP address: IPv4 first, IPv6 after (link-local ones have no
// use in a browser's address bar), loopback only when there is nothing else.
std::vector<std::string> screenAddresses(const std::vector<std::string>& ips, std::int64_t port,
                                         const std::string& key);

// The choices of the "Other screens" section, the screens file that keeps them, and the server.
class Screens {
 public:
  // Reads the screens file and serves at once when it says so. An unreadable file means off,
  // with one line on standard error; the next change replaces it.
  void start(ScreenServing& server, const std::filesystem::path& file);
  void stop();

  ScreensStatus status();
  Result<ScreensStatus> configure(bool enabled, std::int64_t port);
  // A new key: the old address stops working and every connected screen is dropped.
  Result<ScreensStatus> renewKey();
  void publish(std::string board);

 private:
  ScreensStatus statusLocked();
  Result<void> save(const ScreensConfig& next);
  void applyLocked();

  std::mutex mutex;
  ScreenServing* serving = nullptr;
  std::filesystem::path path;
  ScreensConfig config;
  std::string error;
};

}  // namespace vantreo
