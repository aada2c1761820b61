#include "shell/windows/single_instance.hpp"

namespace vantreo {

SingleInstance::SingleInstance(const std::wstring& name) {
  mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  // An existing mutex opens as well, with this error; one made by another user cannot be
  // opened at all (access denied), which also means a board is running.
  const DWORD error = GetLastError();
  another = error == ERROR_ALREADY_EXISTS || (!mutex && error == ERROR_ACCESS_DENIED);
}

SingleInstance::~SingleInstance() {
  if (mutex) CloseHandle(mutex);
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
