/*
 * Shows native file dialogs on the main thread for worker threads that block until there is an
 * answer. run() enters a DialogAnswer in waiting, posts show() and waits on the future, which
 * onResponse() or close() fulfils. The mutex guards closed and waiting, which workers and the main
 * thread share. An empty path is a cancelled dialog, not an error. With VANTREO_TEST_HOOKS no
 * dialog appears and the test's answer is returned.
 */
#include "shell/gtk/dialogs.hpp"

#include <cctype>
#include <cstdlib>
#include <future>
#include <string_view>

#include "shell/dialog_test_hook.hpp"
#include "shell/gtk/glib_ptr.hpp"
#include "shell/gtk/main_thread.hpp"

namespace vantreo {

// The path chosen, or empty when cancelled; answered once, by the dialog or by close().
struct DialogAnswer {
  std::promise<std::string> promise;
  // A response and close() may both answer, and setting a promise twice throws.
  std::once_flag once;
  void give(std::string path) {
    std::call_once(once, [&] { promise.set_value(std::move(path)); });
  }
};

namespace {

// Allocated in show() for one dialog and freed by its response.
struct ShownDialog {
  GtkFileChooserNative* dialog;
  std::shared_ptr<DialogAnswer> answer;
};

void onResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<ShownDialog> shown(static_cast<ShownDialog*>(data));
  // GTK leaves the native dialog's first reference to its creator. It is dropped when this
  // function returns, after the file name has been read.
  auto owned = adopt(shown->dialog);  // the dialog ends with its answer
  std::string path;
  if (response == GTK_RESPONSE_ACCEPT) {
    path = takeString(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
  }
  shown->answer->give(std::move(path));
}

// Splits at semicolons, trims spaces and drops empty parts: "*.png; *.jpg;" gives "*.png" and
// "*.jpg".
std::vector<std::string> splitPatterns(std::string_view patterns) {
  std::vector<std::string> parts;
  while (!patterns.empty()) {
    const auto end = patterns.find(';');
    std::string_view part = patterns.substr(0, end);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    if (!part.empty()) parts.emplace_back(part);
    if (end == std::string_view::npos) break;
    patterns.remove_prefix(end + 1);
  }
  return parts;
}

}  // namespace

// Each ASCII letter becomes a set of both cases: "*.png" turns into "*.[pP][nN][gG]". Sets already
// in the pattern are copied as they are, so "[a-c]x" gives "[a-c][xX]".
std::string caseInsensitivePattern(std::string_view pattern) {
  std::string result;
  bool inBrackets = false;
  for (char c : pattern) {
    // isalpha() is undefined for negative char values; bytes from 0x80 up belong to UTF-8
    // sequences and must not be split.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '[') inBrackets = true;
    if (c == ']') inBrackets = false;
    if (!inBrackets && std::isalpha(byte) && byte < 0x80) {
      result += '[';
      result += static_cast<char>(std::tolower(byte));
      result += static_cast<char>(std::toupper(byte));
      result += ']';
    } else {
      result += c;
    }
  }
  return result;
}

GtkFileDialogs::~GtkFileDialogs() { close(); }

Result<std::string> GtkFileDialogs::openFile(const OpenFileOptions& options) {
  return run(Request{GTK_FILE_CHOOSER_ACTION_OPEN, options.title, {}, options.filters});
}

Result<std::string> GtkFileDialogs::saveFile(const SaveFileOptions& options) {
  return run(Request{GTK_FILE_CHOOSER_ACTION_SAVE, options.title, options.proposedName, options.filters});
}

void GtkFileDialogs::close() {
  std::set<std::shared_ptr<DialogAnswer>> unanswered;
  {
    std::lock_guard lock(mutex);
    // Set under the same lock as the swap, so a request in run() either is in waiting and gets
    // answered here, or sees closed and returns.
    closed = true;
    unanswered.swap(waiting);
  }
  // Answered outside the lock, since a woken worker takes the same mutex in run().
  for (const auto& answer : unanswered) answer->give({});
}

Result<std::string> GtkFileDialogs::run(Request request) {
#if VANTREO_TEST_HOOKS
  (void)request;
  return testDialogAnswer();
#else
  // Waiting here would block the very loop that has to show the dialog.
  if (onMainThread()) return fail("a file dialog cannot be opened on the window's own thread");
  auto answer = std::make_shared<DialogAnswer>();
  auto chosen = answer->promise.get_future();
  {
    std::lock_guard lock(mutex);
    if (closed) return std::string();
    waiting.insert(answer);
  }
  postToMain([this, request = std::move(request), answer] { show(request, answer); });
  std::string path = chosen.get();
  {
    std::lock_guard lock(mutex);
    // Does nothing if close() has already emptied the set.
    waiting.erase(answer);
  }
  return path;
#endif
}

void GtkFileDialogs::show(const Request& request, const std::shared_ptr<DialogAnswer>& answer) {
  {
    std::lock_guard lock(mutex);
    if (closed) return;  // already answered as cancelled
  }
  const bool saving = request.action == GTK_FILE_CHOOSER_ACTION_SAVE;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(request.title.c_str(), parent, request.action,
                                                             saving ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (saving) {
    // GTK asks about an existing file before it accepts, so the caller receives a path already
    // confirmed.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.proposedName.empty()) gtk_file_chooser_set_current_name(chooser, request.proposedName.c_str());
  }
  for (const FileFilter& filter : request.filters) {
    GtkFileFilter* gtkFilter = gtk_file_filter_new();  // floating; the chooser takes it
    gtk_file_filter_set_name(gtkFilter, filter.displayName.c_str());
    for (const std::string& pattern : splitPatterns(filter.patterns)) {
      gtk_file_filter_add_pattern(gtkFilter, caseInsensitivePattern(pattern).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtkFilter);
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // The extra parentheses keep the comma inside the braces from splitting the arguments of the
  // g_signal_connect macro.
  g_signal_connect(dialog, "response", G_CALLBACK(onResponse), (new ShownDialog{dialog, answer}));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace vantreo
