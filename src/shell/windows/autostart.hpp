#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/garage_window/ports.hpp"

namespace vantreo {

// The user's Run key: what it holds starts when the user logs in.
inline constexpr std::wstring_view runKeyPath = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::wstring_view runValueName = L"Vantreo";
// Where the installer registers the program for the user's list of installed programs, with
// the folder it installed into as InstallLocation.
inline constexpr std::wstring_view uninstallKeyPath = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vantreo";

// The Run value's command: the program's path in double quotes (paths have spaces).
std::wstring runCommand(std::wstring_view programPath);
// The program a Run value starts: the quoted path, else the whole value when it names a file,
// else the value up to its first space (as Windows reads it); nothing when empty.
std::optional<std::wstring> runProgram(std::wstring_view command);

// Where an installed copy of the program lives, in order of preference: vantreo.exe in the
// InstallLocation under uninstallKey (HKEY_CURRENT_USER), then in the installer's own place
// below localAppData (Programs\Vantreo).
std::vector<std::wstring> installedCopies(std::wstring_view uninstallKey, const std::wstring& localAppData);

// Starting with the computer on Windows: a value "Vantreo" in HKCU's Run key, pointing at the
// installed copy when there is one, so that it still starts once a build folder is gone.
class RunKeyAutostart : public Autostart {
 public:
  // running: the running program's file; installed: see installedCopies; keyPath under
  // HKEY_CURRENT_USER (tests pass a key of their own).
  RunKeyAutostart(std::wstring running, std::vector<std::wstring> installed,
                  std::wstring keyPath = std::wstring(runKeyPath))
      : runningProgram(std::move(running)), installedPrograms(std::move(installed)), key(std::move(keyPath)) {}

  // For the running program's own file and the installed copies the system knows of.
  static Result<RunKeyAutostart> forThisProgram();

  // On only while the value is there and names a program file that is there.
  bool enabled() override;
  Result<void> enable() override;
  Result<void> disable() override;
  Result<void> refresh() override;
  std::string uninstalledProgram() override;

 private:
  std::wstring target() const;
  std::optional<std::wstring> storedCommand() const;
  Result<void> write(const std::wstring& command);

  std::wstring runningProgram;
  std::vector<std::wstring> installedPrograms;
  std::wstring key;
};

}  // namespace vantreo
