#pragma once

#include <filesystem>
#include <functional>
#include <string>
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
  void listen(std::function<void()> present) override;

  // The socket's name in the abstract namespace (without its leading zero byte).
  static std::string socketName(const std::filesystem::path& configFolder);

 private:
  void serve();

  std::filesystem::path folder;
  int lockFd = -1;
  int listenFd = -1;
  std::function<void()> onPresent;
  std::thread server;
};

}  // namespace vantreo
