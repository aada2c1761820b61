#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "app/bridge_operations.hpp"

namespace vantreo {

// Counts bridge calls still running, so that the program does not end while one of them is
// writing the state file, a configuration or a preset. Any other call (a logo read from a FIFO,
// an export into a full pipe) may never return and is abandoned at exit.
class CallTracker {
 public:
  void begin(AtClose kind) {
    std::lock_guard lock(mutex);
    ++running[index(kind)];
  }
  void end(AtClose kind) {
    std::lock_guard lock(mutex);
    if (--running[index(kind)] == 0) idle.notify_all();
  }
  // Returns once no call that must finish is running; abandoned ones are not waited for.
  void waitForCallsThatMustFinish() {
    std::unique_lock lock(mutex);
    idle.wait(lock, [this] { return running[index(AtClose::Finish)] == 0; });
  }
  std::size_t count(AtClose kind) {
    std::lock_guard lock(mutex);
    return running[index(kind)];
  }

 private:
  static std::size_t index(AtClose kind) { return kind == AtClose::Finish ? 1 : 0; }

  std::mutex mutex;
  std::condition_variable idle;
  std::size_t running[2] = {0, 0};
};

}  // namespace vantreo
