#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <mutex>
#include <set>

#include "app/file_dialogs.hpp"

namespace vantreo {

struct DialogAnswer;

// Native file dialogs for the bridge's worker threads: the dialog runs on the GTK
// main thread while the calling worker waits for its answer.
class GtkFileDialogs : public FileDialogs {
 public:
  GtkFileDialogs() = default;
  ~GtkFileDialogs() override;

  // The window the dialogs belong to, once it exists (main thread only).
  void setParent(GtkWindow* window) { parent = window; }

  Result<std::string> openFile(const OpenFileOptions& options) override;
  Result<std::string> saveFile(const SaveFileOptions& options) override;

  // The window is gone: dialogs still waiting are answered as cancelled, later ones at once.
  void close();

 private:
  struct Request {
    GtkFileChooserAction action;
    std::string title;
    std::string proposedName;
    std::vector<FileFilter> filters;
  };
  Result<std::string> run(Request request);
  void show(const Request& request, const std::shared_ptr<DialogAnswer>& answer);

  GtkWindow* parent = nullptr;
  std::mutex mutex;
  bool closed = false;
  std::set<std::shared_ptr<DialogAnswer>> waiting;
};

// A filter pattern that matches regardless of letter case ("*.png" also finds LOGO.PNG).
std::string caseInsensitivePattern(std::string_view pattern);

}  // namespace vantreo
