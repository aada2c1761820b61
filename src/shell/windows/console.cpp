#include "shell/windows/console.hpp"

#include <windows.h>

#include <cstdio>

namespace vantreo {
namespace {

bool goesSomewhere(DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

void reachParentConsole() {
  // Redirected, or Wine's own terminal: it already goes where the caller looks.
  const bool errorGoes = goesSomewhere(STD_ERROR_HANDLE);
  const bool outputGoes = goesSomewhere(STD_OUTPUT_HANDLE);
  if (errorGoes && outputGoes) return;
  if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started from Explorer: nobody would read it
  std::FILE* reopened = nullptr;
  if (!errorGoes && _wfreopen_s(&reopened, L"CONOUT$", L"w", stderr) == 0) {
    std::setvbuf(stderr, nullptr, _IONBF, 0);
  }
  if (!outputGoes) _wfreopen_s(&reopened, L"CONOUT$", L"w", stdout);
}

}  // namespace vantreo
