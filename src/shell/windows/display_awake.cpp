#include "shell/windows/display_awake.hpp"

namespace vantreo {

ExecutionStateAwake::ExecutionStateAwake(Setter setter) : set(std::move(setter)) {
  worker = std::thread([this] { run(); });
}

ExecutionStateAwake::~ExecutionStateAwake() {
  {
    std::lock_guard guard(lock);
    stopping = true;
  }
  changed.notify_all();
  worker.join();
}

void ExecutionStateAwake::hold() { ask(true); }
void ExecutionStateAwake::release() { ask(false); }

void ExecutionStateAwake::ask(bool on) {
  std::unique_lock guard(lock);
  wanted = on;
  done = false;
  changed.notify_all();
  // The caller (the controller) goes on as if the screen were held: wait until it is.
  changed.wait(guard, [this] { return done || stopping; });
}

void ExecutionStateAwake::run() {
  std::unique_lock guard(lock);
  bool held = false;
  for (;;) {
    changed.wait(guard, [this] { return !done || stopping; });
    if (stopping) break;
    const bool on = wanted;
    if (on != held) {
      guard.unlock();
      set(on ? holding : released);
      guard.lock();
      held = on;
    }
    if (wanted == on) {
      done = true;
      changed.notify_all();
    }
  }
  // The thread's request ends with it; say so plainly.
  if (held) set(released);
  done = true;
  changed.notify_all();
}

}  // namespace vantreo
