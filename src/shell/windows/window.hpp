#pragma once

#include "app/app.hpp"
#include "shell/windows/dialogs.hpp"
#include "state/error.hpp"

namespace vantreo {

struct ShellOptions {};

// Checks for the WebView2 runtime (asking to install it), opens the program's window with the
// page, binds App to it and returns when the window is closed and every call still writing a
// file has finished. An error when the runtime is missing or the window cannot be brought up.
Result<void> runShell(App& app, WindowsFileDialogs& dialogs, const ShellOptions& options);

// One board per user: true when the program already runs for this user; its window was brought
// to the front and this start should end before touching the state. The copy that runs alone
// removes what an earlier run left in the middle of a save in the configuration folder.
bool handedToRunningProgram();

}  // namespace vantreo
