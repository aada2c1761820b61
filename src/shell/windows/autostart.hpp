#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "app/garage_window/ports.hpp"

namespace vantreo {

// The user's Run key: what it holds starts when the user logs in.
inline constexpr std::wstring_view runKeyPath = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::wstring_view runValueName = L"Vantreo";

// The Run value's command: the program's path in double quotes (paths have spaces).
std::wstring runCommand(std::wstring_view programPath);

// Starting with the computer on Windows: a value "Vantreo" in HKCU's Run key.
class RunKeyAutostart : public Autostart {
 public:
  // keyPath under HKEY_CURRENT_USER; tests pass a key of their own.
  RunKeyAutostart(std::wstring programPath, std::wstring keyPath = std::wstring(runKeyPath))
      : program(std::move(programPath)), key(std::move(keyPath)) {}

  // For the running program's own file.
  static Result<RunKeyAutostart> forThisProgram();

  bool enabled() override;
  Result<void> enable() override;
  Result<void> disable() override;

 private:
  std::wstring program;
  std::wstring key;
};

}  // namespace vantreo
