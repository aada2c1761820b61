/*
 * Builds the server of other screens from the page files and the QR drawing, has App start it, and
 * winds the parts down in a fixed order when the window ends.
 */
#include "shell/screen_server.hpp"

#include "shell/page_files.hpp"
#include "shell/qr_code.hpp"

namespace vantreo {

std::unique_ptr<ScreenHttpServer> makeScreenServer() {
  std::vector<ScreenFile> files;
  for (const PageFile& file : pageFiles()) {
    // The size goes with the pointer, as an image may hold zero bytes.
    files.push_back({file.path, file.mediaType, {reinterpret_cast<const char*>(file.data), file.size}});
  }
  return std::make_unique<ScreenHttpServer>(std::move(files), [](const std::string& text) { return qrPictureOf(text); });
}

std::unique_ptr<ScreenHttpServer> startOtherScreens(App& app) {
  auto server = makeScreenServer();
  app.startScreens(*server);
  return server;
}

void finishWindow(App& app, CallTracker& calls, GarageWindowController& screen) {
  calls.waitForCallsThatMustFinish();
  screen.finish();
  app.stopScreens();
}

}  // namespace vantreo
