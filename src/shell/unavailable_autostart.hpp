#pragma once

#include <utility>

#include "app/garage_window/ports.hpp"

namespace vantreo {

// Starting with the computer needs a configuration folder and the program's own path; when
// either is missing the switch reports why. Both shells use it.
class UnavailableAutostart : public Autostart {
 public:
  explicit UnavailableAutostart(Error why) : reason(std::move(why)) {}
  bool enabled() override { return false; }
  Result<void> enable() override { return std::unexpected(reason); }
  Result<void> disable() override { return {}; }

 private:
  Error reason;
};

}  // namespace vantreo
