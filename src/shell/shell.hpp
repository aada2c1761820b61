#pragma once

#include "app/app.hpp"
#include "state/error.hpp"

namespace vantreo {

struct ShellOptions {
  // Started by WebKitWebDriver: let it drive this window.
  bool automation = false;
};

// Opens the program's window with the page, binds App to it and returns when the
// window is closed; an error when the window cannot be brought up.
Result<void> runShell(App& app, const ShellOptions& options);

// Opens an http or https address in the system's default browser; refuses anything else.
Result<void> openInBrowser(const std::string& address);

}  // namespace vantreo
