#include "shell/gtk/autostart.hpp"

#include <gtest/gtest.h>
#include <glib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/temp_dir.hpp"

namespace vantreo {
namespace {

// What a desktop's launcher makes of the entry's Exec key: GLib parses it as the desktops do.
std::vector<std::string> launchedArguments(const std::string& entry) {
  GKeyFile* file = g_key_file_new();
  std::vector<std::string> args;
  if (g_key_file_load_from_data(file, entry.data(), entry.size(), G_KEY_FILE_NONE, nullptr)) {
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    gint argc = 0;
    gchar** argv = nullptr;
    if (exec && g_shell_parse_argv(exec, &argc, &argv, nullptr)) {
      for (gint i = 0; i < argc; ++i) args.emplace_back(argv[i]);
      g_strfreev(argv);
    }
    g_free(exec);
  }
  g_key_file_free(file);
  return args;
}

TEST(XdgAutostart, TheEntryStartsExactlyTheGivenProgram) {
  for (const std::string path : {"/usr/bin/vantreo", "/opt/Race Tools/vantreo", "/home/pit \"crew\"/bin/vantreo",
                                 "/tmp/a$b`c\\d/vantreo", "/srv/100%/vantreo"}) {
    const std::string entry = autostartEntry(path);
    EXPECT_TRUE(entry.starts_with("[Desktop Entry]\nType=Application\n")) << entry;
    const auto args = launchedArguments(entry);
    ASSERT_EQ(args.size(), 1u) << entry;
    // The shell parse leaves field codes alone: a launcher turns this %% into %.
    EXPECT_EQ(args[0], path == "/srv/100%/vantreo" ? "/srv/100%%/vantreo" : path) << entry;
  }
}

TEST(XdgAutostart, SwitchesOnAndOffAndReportsWhatIsThere) {
  TempDir dir;
  const auto entryPath = dir.path() / "autostart" / "vantreo.desktop";
  XdgAutostart autostart(entryPath, "/usr/bin/vantreo");
  EXPECT_FALSE(autostart.enabled());
  ASSERT_TRUE(autostart.enable());
  EXPECT_TRUE(autostart.enabled());
  EXPECT_TRUE(std::filesystem::is_regular_file(entryPath));
  ASSERT_TRUE(autostart.disable());
  EXPECT_FALSE(autostart.enabled());
  // Switching off what is already off is no error.
  EXPECT_TRUE(autostart.disable());
}

TEST(XdgAutostart, AFolderInTheWayIsAClearError) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "autostart" / "vantreo.desktop" / "x");
  XdgAutostart blocked(dir.path() / "autostart" / "vantreo.desktop", "/usr/bin/vantreo");
  auto on = blocked.enable();
  ASSERT_FALSE(on);
  EXPECT_TRUE(on.error().message.starts_with("cannot write the autostart entry: ")) << on.error().message;
  auto off = blocked.disable();
  ASSERT_FALSE(off);
  EXPECT_TRUE(off.error().message.starts_with("cannot remove the autostart entry: remove ")) << off.error().message;
}

}  // namespace
}  // namespace vantreo
