#pragma once

#include <windows.h>

#include <string>

namespace vantreo {

// One board per user: the first start holds a named mutex for its whole run; a later start
// finds it held, brings the running window to the front and ends.
class SingleInstance {
 public:
  // name: the mutex's name (one per user, see instanceMutexName).
  explicit SingleInstance(const std::wstring& name);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when another start of the program already holds the mutex.
  bool anotherIsRunning() const { return another; }

 private:
  HANDLE mutex = nullptr;
  bool another = false;
};

// "Local\vantreo-USER": per user and session.
std::wstring instanceMutexName();

// Restores and raises the top-level window of windowClass (the running program's); false when
// there is none.
bool bringToFront(const wchar_t* windowClass);

}  // namespace vantreo
