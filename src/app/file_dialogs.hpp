#pragma once

#include <string>
#include <vector>

#include "state/error.hpp"

namespace vantreo {

struct FileFilter {
  std::string displayName;
  std::string patterns;  // several patterns separated by ";", e.g. "*.png;*.jpg"
};

struct OpenFileOptions {
  std::string title;
  std::vector<FileFilter> filters;
};

struct SaveFileOptions {
  std::string title;
  std::string proposedName;
  std::vector<FileFilter> filters;
};

// The native file dialogs, implemented by the window shell and replaced in tests.
// Each returns the chosen path, the empty text when the user cancelled, or an error.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  virtual Result<std::string> openFile(const OpenFileOptions& options) = 0;
  virtual Result<std::string> saveFile(const SaveFileOptions& options) = 0;
};

}  // namespace vantreo
