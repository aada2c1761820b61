#pragma once

#include <memory>

#include "app/other_screens/screens.hpp"

namespace vantreo {

// Serves the board to other screens over HTTP with libsoup, on a thread and main context of
// its own, so no screen, however slow, ever holds up the program's window.
class SoupScreenServer : public ScreenServing {
 public:
  SoupScreenServer();
  ~SoupScreenServer() override;
  SoupScreenServer(const SoupScreenServer&) = delete;
  SoupScreenServer& operator=(const SoupScreenServer&) = delete;

  Result<void> serve(std::int64_t port, const std::string& key) override;
  void stop() override;
  void publish(std::string board) override;
  std::int64_t connectedScreens() override;
  std::vector<std::string> hostAddresses() override;
  QrPicture qrCode(const std::string& text) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl;
};

}  // namespace vantreo
