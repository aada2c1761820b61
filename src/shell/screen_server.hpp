#pragma once

#include <memory>

#include "app/app.hpp"
#include "app/garage_window/controller.hpp"
#include "app/other_screens/http_server.hpp"
#include "shell/call_tracker.hpp"

namespace vantreo {

// The server of other screens with this program's screen page and QR codes; what each shell
// starts (see ScreenHttpServer for how to drive it).
std::unique_ptr<ScreenHttpServer> makeScreenServer();

// Other screens are served from a thread of their own while the window is open, from the start
// when screens.json says so. The server must outlive finishWindow().
std::unique_ptr<ScreenHttpServer> startOtherScreens(App& app);

// The end of a window, the same in both shells once its message loop is over: a call still
// writing a file finishes, the garage screen's controller finishes, then other screens stop.
void finishWindow(App& app, CallTracker& calls, GarageWindowController& screen);

}  // namespace vantreo
