#pragma once

#include <windows.h>

#include <functional>

namespace vantreo {

class App;
class CallTracker;
class GarageWindowController;
class MessageWindowThread;
class WindowWatch;
class WindowsFileDialogs;

// The end of a run, whichever way it comes: the window is closed, the user's session ends
// (logging off, shutting down, an installer's restart manager), or the message loop ends.
// Windows may end the process as soon as WM_ENDSESSION returns, so everything that keeps the
// operator's work happens before: the page's messages already queued are taken, calls still
// writing a file finish, the window's place is written, the display is released and other
// screens are no longer served. Runs once, on the window's thread.
class RunEnd {
 public:
  struct Parts {
    App& app;
    WindowsFileDialogs& dialogs;
    CallTracker& calls;
    MessageWindowThread& windowThread;
    GarageWindowController& screen;
    WindowWatch& watch;
    // Detaches the bridge and closes the web view, when they have been made.
    std::function<void()> closeView;
  };

  // Hooks into the window (a subclass): WM_CLOSE and WM_ENDSESSION end the run, then destroy
  // the window; WM_QUERYENDSESSION never holds the session's end up.
  RunEnd(HWND window, Parts parts);
  ~RunEnd();
  RunEnd(const RunEnd&) = delete;
  RunEnd& operator=(const RunEnd&) = delete;

  // Ends the run unless that has begun; returns once it is done.
  void run();
  bool begun() const { return started; }

 private:
  static LRESULT CALLBACK subclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR self);
  void takeQueuedMessages();

  HWND window;
  Parts parts;
  bool hooked = false;
  bool started = false;
};

}  // namespace vantreo
