#pragma once

#include <windows.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "app/garage_window/ports.hpp"

namespace vantreo {

// Keeps the display on with SetThreadExecutionState. The request belongs to the thread that
// makes it and ends with that thread, and the page's calls come on short-lived threads: so
// one thread of this object's own makes every request and lives as long as the object.
class ExecutionStateAwake : public DisplayAwake {
 public:
  using Setter = std::function<EXECUTION_STATE(EXECUTION_STATE)>;
  // setter: the system call; tests pass one that records.
  explicit ExecutionStateAwake(Setter setter = ::SetThreadExecutionState);
  ~ExecutionStateAwake() override;
  ExecutionStateAwake(const ExecutionStateAwake&) = delete;
  ExecutionStateAwake& operator=(const ExecutionStateAwake&) = delete;

  // From any thread; both return once the request has been made.
  void hold() override;
  void release() override;

  static constexpr EXECUTION_STATE holding = ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED;
  static constexpr EXECUTION_STATE released = ES_CONTINUOUS;

 private:
  void ask(bool on);
  void run();

  Setter set;
  std::mutex lock;
  std::condition_variable changed;
  bool wanted = false;
  bool done = true;  // the last wish has been passed to the system
  bool stopping = false;
  std::thread worker;
};

}  // namespace vantreo
