#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "state/error.hpp"

namespace vantreo {

// One board per configuration folder: two copies would each rewrite the state file from their
// own memory, undoing each other's changes, and fight over the port of other screens. Each
// shell implements this with its own system's calls.
class SingleInstance {
 public:
  virtual ~SingleInstance() = default;
  // Tries to become the copy that runs on the folder: true when this one is, false when
  // another copy already runs there.
  virtual Result<bool> claim() = 0;
  // Asks the copy that runs to bring its window to the front, passing on the desktop's token
  // of this start when it has one (which lets the window take the focus).
  virtual Result<void> askToPresent() = 0;
  // After a successful claim: calls present, on a thread of its own, whenever a later start
  // asks, with the token it passed on (empty when none).
  virtual void listen(std::function<void(const std::string& token)> present) = 0;
};

enum class StartChoice {
  run,          // the only copy: it may also tidy the folder
  runUnguarded,  // whether another copy runs could not be told; run, but touch nothing left behind
  end,          // another copy runs and was asked to come to the front
};

// Decides what a start does; one line on log for anything but a plain run.
StartChoice chooseStart(SingleInstance& instance, std::ostream& log);

// chooseStart for the copy on the configuration folder; the one that runs there alone then
// removes the temporary files an earlier run left in the middle of a save (a line on log for
// each that stays). A copy that ends, or cannot tell whether it is alone, touches nothing.
StartChoice startOnFolder(SingleInstance& instance, const std::filesystem::path& folder, std::ostream& log);

}  // namespace vantreo
