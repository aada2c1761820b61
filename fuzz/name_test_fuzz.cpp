// The test every configuration and preset name passes before it becomes a file name.
#include "app/named_files/named_files.hpp"
#include "app/import_export/unicode_text.hpp"
#include "check.hpp"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  using namespace vantreo;
  const std::string_view name = fuzz::textOf(data, size);
  const auto checked = validateName(name);
  const std::string_view trimmed = trimUnicodeSpace(name);
  const bool breaksRule = trimmed.empty() || trimmed.find_first_of("/\\") != std::string_view::npos ||
                          trimmed.find("..") != std::string_view::npos;
  FUZZ_CHECK(checked.has_value() == !breaksRule, "the test disagrees with its rule");
  if (!checked) {
    FUZZ_CHECK(!checked.error().message.empty(), "a refusal without a reason");
    return 0;
  }
  // An accepted name names a file directly inside the folder, never one outside it.
  const std::filesystem::path folder = "/configs";
  const std::filesystem::path file = (folder / (std::string(name) + ".json")).lexically_normal();
  FUZZ_CHECK(file.parent_path() == folder, "an accepted name leaves the folder");
  FUZZ_CHECK(file.filename() != "." && file.filename() != "..", "an accepted name names the folder");
  return 0;
}
