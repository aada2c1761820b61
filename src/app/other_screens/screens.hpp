#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/other_screens/screens_file.hpp"
#include "platform/platform.hpp"
#include "state/error.hpp"

namespace vantreo {

// A QR code drawn as one SVG path of unit squares, with a quiet zone of four modules.
struct QrPicture {
  std::string path;
  std::int64_t size = 0;  // modules a side, quiet zone included
};

// The HTTP side of other screens (ScreenHttpServer in the program, a fake in tests). Every
// method may be called from any thread and must return without waiting for a screen.
class ScreenServing {
 public:
  virtual ~ScreenServing() = default;
  // Starts (or restarts) serving on the port with the key; an error text the page shows,
  // such as "Port 47100 is in use", when the port cannot be had (it is then asked for again
  // until it frees, and listening() tells when it has been had).
  virtual Result<void> serve(std::int64_t port, const std::string& key) = 0;
  virtual void stop() = 0;
  // The board the main page last published (see BoardFeed); kept also while not serving.
  virtual void publish(std::string board) = 0;
  virtual std::int64_t connectedScreens() = 0;
  // True while the port is held and screens can connect.
  virtual bool listening() = 0;
  // The machine's own IP addresses, in no particular order.
  virtual std::vector<platform::HostAddress> hostAddresses() = 0;
  // The QR code of an address.
  virtual QrPicture qrCode(const std::string& text) = 0;
};

// What the "Other screens" section shows.
struct ScreensStatus {
  bool enabled = false;
  std::int64_t port = defaultScreensPort;
  std::vector<std::string> addresses;  // empty while off; the best first
  std::string chosen;                  // the address the QR code shows: the operator's, else the first
  std::string qrPath;                  // SVG path of the chosen address's QR code, one unit a module
  std::int64_t qrSize = 0;             // modules a side, quiet zone included
  std::int64_t connected = 0;
  std::string error;                   // why serving failed, empty when all is well
};

// The IP addresses other screens may reach us on, the likeliest first: those of the
// interface with the default route, then the rest, then tunnels (a VPN the screens are rarely
// on); IPv4 before IPv6 in each. Link-local addresses (no use in a browser's address bar) and
// container and virtual machine bridges (docker0, br-*, virbr*, veth*, ...) are left out;
// loopback only when there is nothing else.
std::vector<std::string> rankHostAddresses(const std::vector<platform::HostAddress>& addresses);

// The board's address on one IP address: "http://IP:PORT/board/KEY" ("[IP]" for IPv6).
std::string screenAddress(const std::string& ip, std::int64_t port, const std::string& key);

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
  // The address the QR code shows, one of status().addresses; "" goes back to the first.
  // Kept across starts; while the computer does not have it, the first one is shown.
  Result<ScreensStatus> chooseAddress(const std::string& address);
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
