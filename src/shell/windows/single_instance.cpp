#include "shell/windows/single_instance.hpp"

#include <utility>

namespace vantreo {

WindowsSingleInstance::WindowsSingleInstance(std::wstring name, std::wstring windowClass)
    : mutexName(std::move(name)), className(std::move(windowClass)) {}

WindowsSingleInstance::~WindowsSingleInstance() {
  if (mutex) CloseHandle(mutex);
}

Result<bool> WindowsSingleInstance::claim() {
  if (mutex) return true;
  HANDLE made = CreateMutexW(nullptr, FALSE, mutexName.c_str());
  // An existing mutex opens as well, with this error; one made by another user's copy cannot be
  // opened at all (access denied), which also means a board runs.
  const DWORD error = GetLastError();
  if (made && error != ERROR_ALREADY_EXISTS) {
    mutex = made;
    return true;
  }
  if (made) CloseHandle(made);
  if (made || error == ERROR_ACCESS_DENIED) return false;
  return fail("cannot tell whether the program already runs (error " + std::to_string(error) + ")");
}

Result<void> WindowsSingleInstance::askToPresent() {
  // The running copy may still be asking about the runtime, before its window exists.
  bringToFront(className.c_str());
  return {};
}

std::wstring instanceMutexName() {
  wchar_t user[256 + 1];
  DWORD size = sizeof user / sizeof user[0];
  std::wstring name = L"Local\\vantreo-";
  if (GetUserNameW(user, &size)) name += user;
  // A mutex name cannot hold a backslash.
  for (std::size_t i = 6; i < name.size(); ++i) {
    if (name[i] == L'\\') name[i] = L'_';
  }
  return name;
}

bool bringToFront(const wchar_t* windowClass) {
  HWND window = FindWindowW(windowClass, nullptr);
  if (!window) return false;
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
  return true;
}

}  // namespace vantreo
