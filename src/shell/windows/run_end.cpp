#include "shell/windows/run_end.hpp"

#include <commctrl.h>

#include <utility>

#include "app/app.hpp"
#include "app/garage_window/controller.hpp"
#include "shell/call_tracker.hpp"
#include "shell/screen_server.hpp"
#include "shell/windows/dialogs.hpp"
#include "shell/windows/main_thread.hpp"
#include "shell/windows/window_placer.hpp"

namespace vantreo {
namespace {

constexpr UINT_PTR endHook = 0x5602;
// How long the page's queued messages are taken before the end goes on: a change the page
// sent just before the session ended must reach the state, yet a flood must not hold the end.
constexpr ULONGLONG takeQueuedForMs = 1000;

}  // namespace

RunEnd::RunEnd(HWND shown, Parts ending) : window(shown), parts(std::move(ending)) {
  hooked = ::SetWindowSubclass(window, subclassProc, endHook, reinterpret_cast<DWORD_PTR>(this)) != FALSE;
}

RunEnd::~RunEnd() {
  if (hooked) ::RemoveWindowSubclass(window, subclassProc, endHook);
}

void RunEnd::run() {
  if (started) return;
  started = true;
  const bool windowThere = ::IsWindow(window) != FALSE;
  if (windowThere) {
    takeQueuedMessages();
    // The window's place is read while the window still exists.
    parts.watch.flush();
  }
  if (parts.closeView) parts.closeView();
  // No dialog will answer now, and a call still writing a file finishes. Any other call is
  // abandoned: one stuck in the file system would keep the process alive.
  parts.windowThread.stop();
  parts.dialogs.close();
  finishWindow(parts.app, parts.calls, parts.screen);
}

// The page's messages come through this thread's queue (WebView2 raises its events from the
// message loop), so the ones already there are dispatched before the bridge lets go.
void RunEnd::takeQueuedMessages() {
  const ULONGLONG until = ::GetTickCount64() + takeQueuedForMs;
  MSG message;
  while (::GetTickCount64() < until &&
         ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE)) {
    if (message.message == WM_QUIT) {
      // Left for the message loop, which ends on it.
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

LRESULT CALLBACK RunEnd::subclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR data) {
  auto* self = reinterpret_cast<RunEnd*>(data);
  switch (message) {
    case WM_CLOSE:
      // A close taken from the queue while the end runs has nothing left to do.
      if (!self->started) {
        self->run();
        ::DestroyWindow(hwnd);
      }
      return 0;
    case WM_QUERYENDSESSION:
      // The work is kept at WM_ENDSESSION; the session's end is never held up here.
      return TRUE;
    case WM_ENDSESSION:
      // wParam FALSE: the end of the session was called off, the board goes on.
      if (wParam && !self->started) {
        self->run();
        // When the process is not ended right after this, it ends as after a close.
        ::DestroyWindow(hwnd);
      }
      return 0;
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(hwnd, subclassProc, endHook);
      self->hooked = false;
      break;
    default:
      break;
  }
  return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace vantreo
