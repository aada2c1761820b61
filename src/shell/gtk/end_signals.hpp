#pragma once

#include <functional>

namespace vantreo {

// SIGTERM, SIGHUP and SIGINT (a desktop logout, systemctl, kill, Ctrl+C) end the program as a
// window close does: saves running finish, the window's place is written, the display is
// released. Caught from the start, so that one arriving early does not end the process at once.
class EndSignals {
 public:
  // Catches the signals on the default main context from now on.
  EndSignals();
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

  // What a signal does once the window is up (run on the main thread); a signal that came
  // before is kept, and requested() tells.
  void onSignal(std::function<void()> action);
  bool requested() const { return arrived; }

 private:
  static int handle(void* self);

  std::function<void()> close;
  bool arrived = false;
};

}  // namespace vantreo
