#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/file_dialogs.hpp"

namespace vantreo {

// The system's file dialogs (IFileOpenDialog, IFileSaveDialog) for the bridge's worker threads:
// each dialog runs modal to the window on the calling thread, in an apartment of its own.
class WindowsFileDialogs : public FileDialogs {
 public:
  // The window the dialogs belong to, once it exists.
  void setParent(HWND window) { parent = window; }

  Result<std::string> openFile(const OpenFileOptions& options) override;
  Result<std::string> saveFile(const SaveFileOptions& options) override;

  // The window is gone: later dialogs answer as cancelled at once.
  void close() { closed = true; }

 private:
  Result<std::string> show(bool saving, const std::string& title, const std::string& proposedName,
                           const std::vector<FileFilter>& filters);

  std::atomic<HWND> parent = nullptr;
  std::atomic<bool> closed = false;
};

// The filter list as the dialogs take it: pairs of a name and patterns ("*.png;*.jpg").
struct DialogFilter {
  std::wstring name;
  std::wstring patterns;
};
std::vector<DialogFilter> dialogFilters(const std::vector<FileFilter>& filters);

}  // namespace vantreo
