// The bridge's side of a call from the page: an operation name and a JSON list of arguments,
// converted strictly and run against a fresh state in a scratch folder.
#include <stdlib.h>

#include <filesystem>

#include "app/bridge_operations.hpp"
#include "app/file_dialogs.hpp"
#include "check.hpp"
#include "scratch_dir.hpp"
#include "state/json_form.hpp"
#include "state/state_manager.hpp"

namespace {

using namespace vantreo;

// Every file dialog is cancelled: the fuzzer must not read or write files of its choosing.
class CancelledDialogs : public FileDialogs {
 public:
  Result<std::string> openFile(const OpenFileOptions&) override { return std::string(); }
  Result<std::string> saveFile(const SaveFileOptions&) override { return std::string(); }
};

bool isRefusedCall(std::string_view message, std::string_view name) {
  return message.starts_with("unknown operation") || message.find("cannot be called from the page") != message.npos ||
         (message.starts_with(name) && (message.find(": argument ") != message.npos ||
                                        message.find(" takes ") != message.npos ||
                                        message.find(": the arguments must be a list") != message.npos));
}

}  // namespace

// Nothing the fuzzer runs may reach the configuration of the user running it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("XDG_CONFIG_HOME", fuzz::scratchDir().c_str(), 1);
  ::setenv("HOME", fuzz::scratchDir().c_str(), 1);
  return 0;
}

// Input: the operation name, a line feed, then the arguments as JSON text.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view input = fuzz::textOf(data, size);
  const std::size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  const std::string_view name = input.substr(0, newline);
  auto args = parseJsonText(input.substr(newline + 1));
  if (!args) return 0;

  // A fresh state and no stored configurations for every input, so each run stands alone.
  std::error_code ignored;
  std::filesystem::remove_all(fuzz::scratchDir() / "vantreo", ignored);
  auto manager = StateManager::create(fuzz::scratchDir(), [] { return std::int64_t{1741334400000}; });
  FUZZ_CHECK(manager.has_value(), "the state manager could not start");
  CancelledDialogs dialogs;
  App app(**manager, (*manager)->folder(), dialogs);

  const AppState before = (*manager)->ExportState();
  const auto answer = callOperation(app, name, *args);
  if (answer) {
    // The page parses every answer; a text it cannot parse would leave its call hanging.
    if (answer->has_value()) FUZZ_CHECK(parseJsonText(**answer).has_value(), "an answer that is not JSON");
  } else {
    FUZZ_CHECK(!answer.error().message.empty(), "a refusal without a reason");
    if (isRefusedCall(answer.error().message, name)) {
      FUZZ_CHECK((*manager)->ExportState() == before, "a refused call changed the state");
    }
  }
  return 0;
}
