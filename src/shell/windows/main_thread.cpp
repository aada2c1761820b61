/*
 * Hands closures from any thread to the one that built the object. post boxes a closure on the
 * heap and sends its pointer in a window message; procedure takes the pointer back, runs the
 * closure and frees it. stop ends this by clearing the atomic window handle, which post reads
 * first.
 */
#include "shell/windows/main_thread.hpp"

#include <memory>
#include <stdexcept>

namespace vantreo {
namespace {

constexpr UINT runWork = WM_APP + 1;
constexpr const wchar_t* className = L"VantreoWindowThread";

}  // namespace

MessageWindowThread::MessageWindowThread() : threadId(GetCurrentThreadId()) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = className;
  RegisterClassExW(&windowClass);  // fails harmlessly when already registered
  window = CreateWindowExW(0, className, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
  if (!window.load()) throw std::runtime_error("cannot create the window thread's message window");
}

MessageWindowThread::~MessageWindowThread() { stop(); }

// Does nothing on another thread, since DestroyWindow works only on the thread that created the
// window. A second call finds no window and returns.
void MessageWindowThread::stop() {
  if (!window.load() || !onThisThread()) return;
  // Work still queued is freed unrun: its window is going.
  MSG message;
  // Cleared before the queue is drained, so a post that starts from now on returns false.
  const HWND ending = window.exchange(nullptr);
  while (PeekMessageW(&message, ending, runWork, runWork, PM_REMOVE)) {
    delete reinterpret_cast<std::function<void()>*>(message.lParam);
  }
  DestroyWindow(ending);
}

bool MessageWindowThread::post(std::function<void()> work) {
  // A destroyed window's handle makes PostMessageW fail: the work is dropped.
  auto boxed = std::make_unique<std::function<void()>>(std::move(work));
  const HWND target = window.load();
  // On failure boxed still owns the closure and frees it.
  if (!target || !PostMessageW(target, runWork, 0, reinterpret_cast<LPARAM>(boxed.get()))) return false;
  boxed.release();  // the window procedure owns it now
  return true;
}

bool MessageWindowThread::onThisThread() const { return GetCurrentThreadId() == threadId; }

LRESULT CALLBACK MessageWindowThread::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == runWork) {
    std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()>*>(lParam));
    (*work)();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace vantreo
