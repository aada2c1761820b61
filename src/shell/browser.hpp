#pragma once

#include <string>

#include "state/error.hpp"

namespace vantreo {

// Opens an http or https address in the system's default browser; refuses anything else. Test
// builds append the address to the file named by VANTREO_TEST_BROWSER_LOG instead, when it is set.
Result<void> openInBrowser(const std::string& address);

// The system's own call behind openInBrowser, one per shell (gtk/browser.cpp,
// windows/browser.cpp); it is given only addresses openInBrowser has let through.
Result<void> openInSystemBrowser(const std::string& address);

}  // namespace vantreo
