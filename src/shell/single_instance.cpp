/*
 * Decides whether a start runs or gives way to a copy already there; the claim comes first and its
 * result selects the rest.
 */
#include "shell/single_instance.hpp"

#include "state/files.hpp"

namespace vantreo {

StartChoice chooseStart(SingleInstance& instance, std::ostream& log) {
  auto claimed = instance.claim();
  if (!claimed) {
    log << "vantreo: cannot tell whether the board already runs (" << claimed.error().message
        << "); starting anyway\n";
    return StartChoice::runUnguarded;
  }
  if (*claimed) return StartChoice::run;
  // A failed request still ends this start, as the other copy holds the folder either way.
  if (auto asked = instance.askToPresent(); !asked) {
    log << "vantreo: already running; its window could not be brought to the front: " << asked.error().message
        << '\n';
  } else {
    log << "vantreo: already running; its window is brought to the front\n";
  }
  return StartChoice::end;
}

StartChoice startOnFolder(SingleInstance& instance, const std::filesystem::path& folder, std::ostream& log) {
  const StartChoice choice = chooseStart(instance, log);
  // Without a sure claim, a temporary file may belong to another copy's save in progress.
  if (choice != StartChoice::run) return choice;
  for (const auto& problem : removeLeftTemporaries(folder)) {
    log << "vantreo: a file left by an earlier run stays: " << problem.message << '\n';
  }
  return choice;
}

}  // namespace vantreo
