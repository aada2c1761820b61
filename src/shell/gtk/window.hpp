#pragma once

#include "app/app.hpp"
#include "shell/gtk/dialogs.hpp"
#include "shell/gtk/end_signals.hpp"
#include "shell/single_instance.hpp"
#include "state/error.hpp"

namespace vantreo {

struct ShellOptions {
  // Started by WebKitWebDriver: let it drive this window.
  bool automation = false;
  // The end signals caught since the start: they close the window.
  EndSignals* endSignals = nullptr;
  // This copy's claim on the configuration folder: a later start asks it to show the window.
  SingleInstance* instance = nullptr;
};

// Opens the program's window with the page, binds App to it and returns when the window is
// closed and every call still writing a file has finished; an error when the window cannot be
// brought up. dialogs are the ones App was made with. Other calls may still run on their
// threads afterwards: App and what it holds must stay until the process ends.
Result<void> runShell(App& app, GtkFileDialogs& dialogs, const ShellOptions& options);

}  // namespace vantreo
