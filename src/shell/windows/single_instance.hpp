#pragma once

#include <windows.h>

#include <string>

#include "shell/single_instance.hpp"

namespace vantreo {

// One board per user on Windows: the copy that runs holds a named mutex until it ends; a later
// start finds it held and raises the running window itself (no message to the running copy).
class WindowsSingleInstance : public SingleInstance {
 public:
  // name: the mutex's name (see instanceMutexName); windowClass: the running program's window.
  WindowsSingleInstance(std::wstring name, std::wstring windowClass);
  ~WindowsSingleInstance() override;
  WindowsSingleInstance(const WindowsSingleInstance&) = delete;
  WindowsSingleInstance& operator=(const WindowsSingleInstance&) = delete;

  Result<bool> claim() override;
  Result<void> askToPresent() override;
  void listen(std::function<void(const std::string& token)>) override {}

 private:
  std::wstring mutexName;
  std::wstring className;
  HANDLE mutex = nullptr;
};

// "Local\vantreo-USER": per user and session.
std::wstring instanceMutexName();

// Restores and raises the top-level window of windowClass (the running program's); false when
// there is none.
bool bringToFront(const wchar_t* windowClass);

}  // namespace vantreo
