/*
 * Exercises the claim that lets one copy run per folder, and the request a later copy sends to it.
 * The copy whose claim() gives true calls listen(); one that gets false calls askToPresent(),
 * which sends one line with an optional desktop token. A claim ends with its object or its
 * process, so both a closed scope and a killed child free the folder. Listener calls arrive while
 * the test goes on, so their results sit in an atomic or behind a mutex.
 */
#include "shell/gtk/unix_instance.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/temp_dir.hpp"

namespace vantreo {
namespace {

// Folds the three outcomes into one text, so a failed comparison prints the error's own message.
std::string claimOf(const Result<bool>& claimed) {
  if (!claimed) return "error: " + claimed.error().message;
  return *claimed ? "mine" : "taken";
}

// Looks up to 200 times, 10 ms apart, so about 2 s, then once more after the last sleep.
bool waitUntil(const std::function<bool()>& check) {
  for (int i = 0; i < 200; ++i) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return check();
}

TEST(UnixSingleInstance, OneClaimPerFolderAndALaterStartReachesTheFirst) {
  TempDir dir;
  const auto folder = dir.path() / "config" / "vantreo";
  // Declared outside the block so that it outlives first, whose listener holds a reference to it.
  std::atomic<int> presented = 0;
  {
    UnixSingleInstance first(folder);
    ASSERT_EQ(claimOf(first.claim()), "mine");
    EXPECT_TRUE(std::filesystem::exists(folder / "instance.lock"));

    // A start before the first listens is queued, not lost.
    UnixSingleInstance early(folder);
    ASSERT_EQ(claimOf(early.claim()), "taken");
    ASSERT_TRUE(early.askToPresent());
    first.listen([&](const std::string&) { ++presented; });
    EXPECT_TRUE(waitUntil([&] { return presented == 1; }));

    UnixSingleInstance second(folder);
    ASSERT_EQ(claimOf(second.claim()), "taken");
    ASSERT_TRUE(second.askToPresent());
    EXPECT_TRUE(waitUntil([&] { return presented == 2; }));

    // Another folder is another board.
    UnixSingleInstance elsewhere(dir.path() / "other" / "vantreo");
    EXPECT_EQ(claimOf(elsewhere.claim()), "mine");
  }
  // The first has ended: the next start runs, and nobody is there to ask.
  UnixSingleInstance next(folder);
  EXPECT_EQ(claimOf(next.claim()), "mine");
  UnixSingleInstance third(folder);
  EXPECT_EQ(claimOf(third.claim()), "taken");
  EXPECT_EQ(presented, 2);
}

TEST(UnixSingleInstance, AKilledCopyLeavesNoClaimBehind) {
  TempDir dir;
  const auto folder = dir.path() / "vantreo";
  int ready[2];
  // The pipe lets the parent wait until the child has its claim; otherwise the parent could claim
  // first and the test would prove nothing.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child pauses until it is killed, so this object's destructor never runs. Releasing the
    // claim is left to the system.
    UnixSingleInstance held(folder);
    const bool mine = held.claim().value_or(false);
    (void)!::write(ready[1], mine ? "y" : "n", 1);
    ::pause();
    ::_exit(0);
  }
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'y');
  UnixSingleInstance meanwhile(folder);
  EXPECT_EQ(claimOf(meanwhile.claim()), "taken");
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // waitpid has returned, so the child is gone and the system has closed whatever it held open;
  // from here on the claim must succeed.
  UnixSingleInstance after(folder);
  EXPECT_EQ(claimOf(after.claim()), "mine");
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(UnixSingleInstance, TheRequestCarriesTheDesktopsTokenAndNothingElse) {
  EXPECT_EQ(UnixSingleInstance::requestFor(""), "present\n");
  EXPECT_EQ(UnixSingleInstance::requestFor("gnome-shell/Vantreo/1234-0-host_TIME56789"),
            "present gnome-shell/Vantreo/1234-0-host_TIME56789\n");
  struct Case {
    std::string line;
    std::optional<std::string> token;
  };
  // An empty token means a valid request without one, while nullopt means no request at all. The
  // newline is required, and after "present " must come a token free of spaces and control
  // characters.
  const std::vector<Case> cases = {
      {"present\n", ""},
      {"present abc_TIME1\n", "abc_TIME1"},
      {"present", std::nullopt},
      {"present \n", std::nullopt},
      {"present a b\n", std::nullopt},
      {"present a\x01\n", std::nullopt},
      {"presentx\n", std::nullopt},
      {"quit\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(UnixSingleInstance::tokenOf(c.line), c.token) << c.line;
}

TEST(UnixSingleInstance, TheTokenOfTheLaterStartReachesTheFirst) {
  TempDir dir;
  const auto folder = dir.path() / "vantreo";
  UnixSingleInstance first(folder);
  ASSERT_EQ(claimOf(first.claim()), "mine");
  std::mutex lock;
  std::vector<std::string> tokens;
  first.listen([&](const std::string& token) {
    std::lock_guard guard(lock);
    tokens.push_back(token);
  });
  UnixSingleInstance second(folder);
  ASSERT_EQ(claimOf(second.claim()), "taken");
  ::setenv("DESKTOP_STARTUP_ID", "host-1234-_TIME99", 1);
  ASSERT_TRUE(second.askToPresent());
  ::setenv("XDG_ACTIVATION_TOKEN", "wayland-token", 1);
  // Both variables are set now, and XDG_ACTIVATION_TOKEN wins over DESKTOP_STARTUP_ID.
  ASSERT_TRUE(second.askToPresent());
  ::unsetenv("XDG_ACTIVATION_TOKEN");
  ::unsetenv("DESKTOP_STARTUP_ID");
  EXPECT_TRUE(waitUntil([&] {
    std::lock_guard guard(lock);
    return tokens.size() == 2;
  }));
  // The listener may still be running on its own, so the list is read under the lock here too.
  std::lock_guard guard(lock);
  EXPECT_EQ(tokens, (std::vector<std::string>{"host-1234-_TIME99", "wayland-token"}));
}

TEST(UnixSingleInstance, TheSocketNameDependsOnTheFolderNotOnHowItIsWritten) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "a" / "vantreo");
  const auto name = UnixSingleInstance::socketName(dir.path() / "a" / "vantreo");
  EXPECT_EQ(UnixSingleInstance::socketName(dir.path() / "a" / "." / "vantreo"), name);
  // Folder b was never created, so a name must also come out for a folder that does not exist yet.
  EXPECT_NE(UnixSingleInstance::socketName(dir.path() / "b" / "vantreo"), name);
  // A Unix socket address on Linux has 108 bytes for its name, so staying under 100 leaves room.
  EXPECT_LT(name.size(), 100u);
}

}  // namespace
}  // namespace vantreo
