#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "shell/single_instance.hpp"

namespace vantreo {

// One board per configuration folder on Linux, with no session bus needed: a lock on the
// folder's instance.lock (the system drops it when the process ends, however it ends) tells
// whether a copy runs; a local socket in the abstract namespace, named after the folder,
// carries the request to come to the front. Either side talks only to a process of its own user.
class UnixSingleInstance : public SingleInstance {
 public:
  // folder: the configuration folder (made when missing).
  explicit UnixSingleInstance(std::filesystem::path folder);
  ~UnixSingleInstance() override;
  UnixSingleInstance(const UnixSingleInstance&) = delete;
  UnixSingleInstance& operator=(const UnixSingleInstance&) = delete;

  Result<bool> claim() override;
  Result<void> askToPresent() override;
  // The token is the desktop's startup id of the later start (XDG_ACTIVATION_TOKEN or
  // DESKTOP_STARTUP_ID in its environment).
  void listen(std::function<void(const std::string& token)> present) override;

  // What a later start sends: "present", then a space and the token when there is one.
  static std::string requestFor(const std::string& token);
  // The token of a request, or nothing when it is not one.
  static std::optional<std::string> tokenOf(std::string_view request);

  // The socket's name in the abstract namespace (without its leading zero byte).
  static std::string socketName(const std::filesystem::path& configFolder);

 private:
  void serve();

  std::filesystem::path folder;
  int lockFd = -1;
  int listenFd = -1;
  std::function<void(const std::string&)> onPresent;
  std::thread server;
};

}  // namespace vantreo
