#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace vantreo {

// Counts bridge calls still running, so the program does not end while one of
// them is writing a file.
class CallTracker {
 public:
  void begin() {
    std::lock_guard lock(mutex);
    ++running;
  }
  void end() {
    std::lock_guard lock(mutex);
    if (--running == 0) idle.notify_all();
  }
  void waitIdle() {
    std::unique_lock lock(mutex);
    idle.wait(lock, [this] { return running == 0; });
  }

 private:
  std::mutex mutex;
  std::condition_variable idle;
  std::size_t running = 0;
};

}  // namespace vantreo
