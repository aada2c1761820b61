#pragma once

#include <windows.h>

#include <atomic>
#include <functional>

namespace vantreo {

// Runs work on the window's thread, from any thread.
class WindowThread {
 public:
  virtual ~WindowThread() = default;
  // False when the work cannot be delivered (the window's thread has ended); it is dropped then.
  virtual bool post(std::function<void()> work) = 0;
};

// Delivers work through a message-only window of the thread that made it, run by that thread's
// message loop. (PostThreadMessage would lose work while a modal loop runs.)
class MessageWindowThread : public WindowThread {
 public:
  MessageWindowThread();
  ~MessageWindowThread() override;
  MessageWindowThread(const MessageWindowThread&) = delete;
  MessageWindowThread& operator=(const MessageWindowThread&) = delete;

  bool post(std::function<void()> work) override;
  // Frees work still queued and refuses work from now on (on the thread that made this object).
  void stop();
  // True on the thread that made this object.
  bool onThisThread() const;

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  std::atomic<HWND> window = nullptr;
  DWORD threadId = 0;
};

}  // namespace vantreo
