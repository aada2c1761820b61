/*
 * Shows the system's open or save dialog and returns the chosen path; an empty string means
 * cancelled, and an error means the dialog itself failed. Both public calls meet in show, which
 * takes a prepared answer in test-hook builds and otherwise blocks in runDialog until the user is
 * done.
 */
#include "shell/windows/dialogs.hpp"

#include <shobjidl.h>

#include <cstdio>

#include "shell/dialog_test_hook.hpp"
#include "shell/windows/wide.hpp"

namespace vantreo {
namespace {

// Releases a COM interface at the end of a scope.
template <typename T>
struct ComPtr {
  T* p = nullptr;
  ~ComPtr() {
    if (p) p->Release();
  }
  // Overwrites the pointer without releasing it, so it may be used only while the holder is empty.
  T** out() { return &p; }
  T* operator->() const { return p; }
};

// The calling thread's COM apartment, for as long as the dialog runs.
struct Apartment {
  // Each successful call needs its own CoUninitialize, even when the thread was already
  // initialised; a failed one, RPC_E_CHANGED_MODE included, must have none.
  HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ~Apartment() {
    if (SUCCEEDED(result)) CoUninitialize();
  }
};

Error dialogError(const char* what, HRESULT result) {
  // Room for "0x", eight hex digits and the null, as in 0x80004005.
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return Error{std::string(what) + " (" + code + ")"};
}

[[maybe_unused]] Result<std::string> runDialog(HWND parent, bool saving, const std::string& title, const std::string& proposedName,
                              const std::vector<FileFilter>& filters) {
  // Declared before the COM pointers so that it is destroyed after them: they must be released
  // while the apartment still exists.
  Apartment apartment;
  // Already in a multithreaded apartment: the dialog works there as well.
  if (FAILED(apartment.result) && apartment.result != RPC_E_CHANGED_MODE) {
    return std::unexpected(dialogError("cannot start the file dialog", apartment.result));
  }
  ComPtr<IFileDialog> dialog;
  HRESULT result = CoCreateInstance(saving ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IFileDialog, reinterpret_cast<void**>(dialog.out()));
  if (FAILED(result)) return std::unexpected(dialogError("cannot create the file dialog", result));

  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // Added to the dialog's defaults, not put in their place. The first flag limits choices to items
  // with a file system path, which the end of this function asks for; the second keeps the
  // process's current folder unchanged.
  options |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR;
  options |= saving ? FOS_OVERWRITEPROMPT : FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST;
  dialog->SetOptions(options);
  dialog->SetTitle(widen(title).c_str());
  if (saving && !proposedName.empty()) dialog->SetFileName(widen(proposedName).c_str());
  const std::vector<DialogFilter> wide = dialogFilters(filters);
  std::vector<COMDLG_FILTERSPEC> specs;
  // The specs only point into the strings of wide, which must therefore stay alive and unchanged
  // until SetFileTypes has run.
  for (const DialogFilter& filter : wide) specs.push_back({filter.name.c_str(), filter.patterns.c_str()});
  if (!specs.empty()) {
    dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
    // File types count from 1, so this selects the first filter.
    dialog->SetFileTypeIndex(1);
  }

  result = dialog->Show(parent);
  if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::string();
  if (FAILED(result)) return std::unexpected(dialogError("the file dialog failed", result));
  ComPtr<IShellItem> item;
  result = dialog->GetResult(item.out());
  if (FAILED(result)) return std::unexpected(dialogError("the file dialog gave no file", result));
  PWSTR path = nullptr;
  result = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
  if (FAILED(result)) return std::unexpected(dialogError("the chosen file has no path", result));
  // The path is memory the shell allocated for the caller: it is copied first, then freed.
  std::string chosen = narrow(path);
  CoTaskMemFree(path);
  return chosen;
}

}  // namespace

std::vector<DialogFilter> dialogFilters(const std::vector<FileFilter>& filters) {
  std::vector<DialogFilter> result;
  for (const FileFilter& filter : filters) {
    // The dialog's pattern list takes no spaces around the separators.
    std::string patterns;
    // For example "*.png; *.jpg" becomes "*.png;*.jpg".
    for (char c : filter.patterns) {
      if (c != ' ') patterns += c;
    }
    result.push_back({widen(filter.displayName), widen(patterns)});
  }
  return result;
}

Result<std::string> WindowsFileDialogs::openFile(const OpenFileOptions& options) {
  return show(false, options.title, {}, options.filters);
}

Result<std::string> WindowsFileDialogs::saveFile(const SaveFileOptions& options) {
  return show(true, options.title, options.proposedName, options.filters);
}

Result<std::string> WindowsFileDialogs::show([[maybe_unused]] bool saving, [[maybe_unused]] const std::string& title,
                                             [[maybe_unused]] const std::string& proposedName,
                                             [[maybe_unused]] const std::vector<FileFilter>& filters) {
#if VANTREO_TEST_HOOKS
  return testDialogAnswer();
#else
  if (closed) return std::string();
  return runDialog(parent, saving, title, proposedName, filters);
#endif
}

}  // namespace vantreo
