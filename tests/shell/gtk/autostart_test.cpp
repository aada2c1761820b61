/*
 * Checks the desktop entry that starts the program at login: its text, when it counts as on, and
 * how it is repaired. autostartEntry() makes the text, and XdgAutostart writes, reads and removes
 * it at a path the test picks inside a temporary folder. The constructor takes the entry's path,
 * the running program's path and a list of installed places to prefer. GLib serves as the outside
 * judge, both as a parser of the Exec key and as a real launcher of small shell scripts.
 */
#include "shell/gtk/autostart.hpp"

#include <gio/gdesktopappinfo.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/temp_dir.hpp"
#include "per_platform.hpp"

namespace vantreo {
namespace {

// A file that cannot be opened gives an empty string, so a missing entry shows up as a failed
// comparison.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The parent folders are made first because an ofstream does not create them. Old contents are cut
// off, so one path can serve a whole row of cases.
void spit(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A program that notes its start in a file beside itself.
std::filesystem::path makeProgram(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const auto program = folder / "vantreo";
  // The marker's place comes from $0, not from the working directory, which the launcher chooses.
  // The inner quotes keep a folder such as "Race Tools" in one piece.
  spit(program, "#!/bin/sh\necho started > \"$(dirname \"$0\")/started\"\n");
  // Without the execute bit neither the launcher nor a check for a runnable program would accept
  // the script.
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  return program;
}

using expect::ScopedEnv;

// What a desktop's launcher makes of the entry's Exec key before field codes: GLib's parse.
std::vector<std::string> execArguments(const std::string& entry) {
  GKeyFile* file = g_key_file_new();
  std::vector<std::string> args;
  if (g_key_file_load_from_data(file, entry.data(), entry.size(), G_KEY_FILE_NONE, nullptr)) {
    // Two layers of quoting come off in turn: the key file's escapes here, then the shell-style
    // quotes in g_shell_parse_argv. A missing or unparsable Exec leaves the list empty.
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    gint argc = 0;
    gchar** argv = nullptr;
    if (exec && g_shell_parse_argv(exec, &argc, &argv, nullptr)) {
      for (gint i = 0; i < argc; ++i) args.emplace_back(argv[i]);
      // argv is allocated only when the parse succeeds, so it is freed inside this branch. exec
      // may be null below, which g_free accepts.
      g_strfreev(argv);
    }
    g_free(exec);
  }
  g_key_file_free(file);
  return args;
}

TEST(XdgAutostart, APlainPathIsTheEntrysProgram) {
  // Space, double quote, dollar, backquote and backslash all need quoting or escaping in Exec, yet
  // each path must come back as exactly one argument. Percent signs are left to the launcher test,
  // since this parse does not expand field codes.
  for (const std::string path : {"/usr/bin/vantreo", "/opt/Race Tools/vantreo", "/home/pit \"crew\"/bin/vantreo",
                                 "/tmp/a$b`c\\d/vantreo"}) {
    const std::string entry = autostartEntry(path);
    EXPECT_TRUE(entry.starts_with("[Desktop Entry]\nType=Application\n")) << entry;
    EXPECT_EQ(execArguments(entry), std::vector<std::string>{path}) << entry;
  }
}

// GLib's own launcher: it checks the TryExec and Exec programs, expands the field codes and
// starts the program as a desktop's autostart does.
TEST(XdgAutostart, GLibsLauncherStartsTheProgramWhateverItsPath) {
  TempDir dir;
  // A % in Exec begins a field code and a literal one is written %%, so "100%" needs doubling.
  // "a%%b %f" is a folder name that already looks like an escape and a code, and it has to survive
  // as plain text.
  for (const std::string folder : {"plain", "Race Tools", "100%", "50% off $HOME \"q\" `x`", "a%%b %f"}) {
    SCOPED_TRACE(folder);
    const auto program = makeProgram(dir.path() / folder);
    const auto entry = dir.path() / "autostart" / "vantreo.desktop";
    // The entry's path is the same in each round, so enable() also has to replace the entry of the
    // folder before. With no installed places listed, the entry names the given program.
    XdgAutostart autostart(entry, program.string(), {});
    ASSERT_TRUE(autostart.enable());
    EXPECT_TRUE(autostart.enabled()) << slurp(entry);
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
    ASSERT_NE(info, nullptr) << slurp(entry);
    GError* error = nullptr;
    EXPECT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error)) << (error ? error->message : "");
    if (error) g_error_free(error);
    g_object_unref(info);
    const auto started = program.parent_path() / "started";
    // The launch returns once the program is spawned, not when it has run, so the marker is polled
    // for up to 100 × 50 ms = 5 s.
    for (int i = 0; i < 100 && !std::filesystem::exists(started); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(std::filesystem::exists(started)) << slurp(entry);
  }
}

TEST(XdgAutostart, TheSwitchIsOnOnlyWhenTheDesktopWouldStartTheEntry) {
  TempDir dir;
  const auto program = makeProgram(dir.path() / "bin");
  const std::string ours = autostartEntry(program.string());
  // The variable is a list split at colons, so this desktop answers to both ubuntu and GNOME. That
  // is why NotShowIn=ubuntu and OnlyShowIn=KDE;GNOME; both match it below.
  ScopedEnv desktop("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
  struct Case {
    std::string what;
    std::string text;
    bool on;
  };
  // Lines added after ours must still fall into the [Desktop Entry] group, so that group has to
  // stay the last one autostartEntry() writes. The GNOME case swaps the 12 characters of
  // "enabled=true" for "enabled=false", at a position found in the identical text of ours.
  const std::vector<Case> cases = {
      {"ours", ours, true},
      {"hidden", ours + "Hidden=true\n", false},
      {"not hidden", ours + "Hidden=false\n", true},
      {"switched off in GNOME", autostartEntry(program.string()).replace(ours.find("enabled=true"), 12, "enabled=false"),
       false},
      {"only in KDE", ours + "OnlyShowIn=KDE;\n", false},
      {"only in GNOME", ours + "OnlyShowIn=KDE;GNOME;\n", true},
      {"not in ubuntu", ours + "NotShowIn=ubuntu;\n", false},
      {"not in XFCE", ours + "NotShowIn=XFCE;\n", true},
      {"program gone", autostartEntry((dir.path() / "gone" / "vantreo").string()), false},
      {"TryExec gone", "[Desktop Entry]\nType=Application\nName=Vantreo\nTryExec=/nowhere/vantreo\nExec=" +
                           program.string() + "\n", false},
      {"a link", "[Desktop Entry]\nType=Link\nName=Vantreo\nURL=https://example.com\n", false},
      {"no group", "Exec=" + program.string() + "\n", false},
      {"not a key file", "\x01\x02 nonsense", false},
  };
  for (const auto& c : cases) {
    const auto entry = dir.path() / "autostart" / "vantreo.desktop";
    spit(entry, c.text);
    // The object is given an existing program in each case, so "program gone" is off because of
    // what the file names, not because of the path passed here.
    XdgAutostart autostart(entry, program.string(), {});
    EXPECT_EQ(autostart.enabled(), c.on) << c.what << "\n" << c.text;
  }
}

TEST(XdgAutostart, EachStartPointsASwitchedOnEntryAtTheInstalledProgram) {
  TempDir dir;
  const auto build = makeProgram(dir.path() / "checkout" / "build" / "release");
  const auto installed = makeProgram(dir.path() / "usr" / "bin");
  const auto entry = dir.path() / "autostart" / "vantreo.desktop";

  // Switched on from the build, before the package was installed.
  XdgAutostart before(entry, build.string(), {(dir.path() / "nowhere" / "vantreo").string()});
  // The only installed place listed does not exist, so the entry falls back to the build, and
  // uninstalledProgram() names that path.
  ASSERT_TRUE(before.enable());
  EXPECT_EQ(before.uninstalledProgram(), build.string());

  // The package is installed and the checkout removed: the next start repairs the entry.
  std::filesystem::remove_all(dir.path() / "checkout");
  XdgAutostart after(entry, build.string(), {installed.string()});
  // The entry is still there but names the removed build, so it counts as off. refresh() must
  // nevertheless repair it, which means it cannot rely on enabled() alone to tell whether the user
  // switched it on.
  EXPECT_FALSE(after.enabled());
  ASSERT_TRUE(after.refresh());
  EXPECT_EQ(slurp(entry), autostartEntry(installed.string()));
  EXPECT_TRUE(after.enabled());
  // An empty string means that the program to be started is an installed one.
  EXPECT_EQ(after.uninstalledProgram(), "");

  // Refreshing what is right already leaves the file alone.
  struct stat first {};
  ASSERT_EQ(::stat(entry.c_str(), &first), 0);
  ASSERT_TRUE(after.refresh());
  struct stat second {};
  ASSERT_EQ(::stat(entry.c_str(), &second), 0);
  // The same inode number shows that the entry was not replaced by a new file.
  EXPECT_EQ(first.st_ino, second.st_ino);
}

TEST(XdgAutostart, AnEntrySwitchedOffOrMissingIsNotRefreshed) {
  TempDir dir;
  const auto installed = makeProgram(dir.path() / "usr" / "bin");
  const auto entry = dir.path() / "autostart" / "vantreo.desktop";
  // The installed program exists and the old one does not, so there is a better target at hand.
  // The entry's own state is what must hold refresh() back.
  XdgAutostart autostart(entry, (dir.path() / "old" / "vantreo").string(), {installed.string()});
  ASSERT_TRUE(autostart.refresh());
  EXPECT_FALSE(std::filesystem::exists(entry));
  for (const std::string off : {"Hidden=true\n", "X-GNOME-Autostart-enabled=false\n", "OnlyShowIn=NoSuchDesktop;\n"}) {
    // The Exec line is outdated on purpose: a switched-on entry would be rewritten, so unchanged
    // text shows that being switched off was respected.
    const std::string text = "[Desktop Entry]\nType=Application\nName=Vantreo\nExec=/old/vantreo\n" + off;
    spit(entry, text);
    ASSERT_TRUE(autostart.refresh());
    EXPECT_EQ(slurp(entry), text);
    EXPECT_FALSE(autostart.enabled());
  }
}

TEST(XdgAutostart, SwitchesOnAndOffAndReportsWhatIsThere) {
  TempDir dir;
  const auto program = makeProgram(dir.path() / "bin");
  const auto entryPath = dir.path() / "autostart" / "vantreo.desktop";
  XdgAutostart autostart(entryPath, program.string(), {});
  EXPECT_FALSE(autostart.enabled());
  ASSERT_TRUE(autostart.enable());
  EXPECT_TRUE(autostart.enabled());
  // The test never makes the autostart folder, so enable() has to create it.
  EXPECT_TRUE(std::filesystem::is_regular_file(entryPath));
  ASSERT_TRUE(autostart.disable());
  EXPECT_FALSE(autostart.enabled());
  // Switching off what is already off is no error.
  EXPECT_TRUE(autostart.disable());
}

TEST(XdgAutostart, AFolderInTheWayIsAClearError) {
  TempDir dir;
  // The "x" inside matters: an empty folder could simply be removed, while one with contents
  // resists both being replaced by a file and a plain remove.
  std::filesystem::create_directories(dir.path() / "autostart" / "vantreo.desktop" / "x");
  XdgAutostart blocked(dir.path() / "autostart" / "vantreo.desktop", "/usr/bin/vantreo", {});
  auto on = blocked.enable();
  ASSERT_FALSE(on);
  // Just the beginning is compared, as the rest depends on the system's own error text.
  EXPECT_TRUE(on.error().message.starts_with("cannot write the autostart entry: ")) << on.error().message;
  auto off = blocked.disable();
  ASSERT_FALSE(off);
  EXPECT_TRUE(off.error().message.starts_with("cannot remove the autostart entry: remove ")) << off.error().message;
}

}  // namespace
}  // namespace vantreo
