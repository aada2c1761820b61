#pragma once

#include <cstdlib>
#include <string>

namespace vantreo {

// Test builds answer every file dialog with the path in VANTREO_TEST_DIALOG_PATH instead of
// showing it; unset or empty answers as cancelled.
inline std::string testDialogAnswer() {
  const char* path = std::getenv("VANTREO_TEST_DIALOG_PATH");
  return path ? path : "";
}

}  // namespace vantreo
