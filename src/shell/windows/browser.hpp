#pragma once

#include <string>

#include "state/error.hpp"

namespace vantreo {

// Opens an http or https address in the system's default browser (ShellExecuteW); refuses
// anything else.
Result<void> openInBrowser(const std::string& address);

}  // namespace vantreo
