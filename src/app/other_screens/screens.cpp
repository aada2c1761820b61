#include "app/other_screens/screens.hpp"

#include <iostream>


namespace vantreo {

std::vector<std::string> screenAddresses(const std::vector<std::string>& ips, std::int64_t port,
                                         const std::string& key) {
  std::vector<std::string> v4, v6, loopback;
  const std::string tail = ":" + std::to_string(port) + "/board/" + key;
  for (const std::string& ip : ips) {
    const bool isV6 = ip.find(':') != std::string::npos;
    if (isV6 && (ip.starts_with("fe8") || ip.starts_with("fe9") || ip.starts_with("fea") || ip.starts_with("feb"))) {
      continue;
    }
    const std::string address = "http://" + (isV6 ? "[" + ip + "]" : ip) + tail;
    if (ip.starts_with("127.") || ip == "::1") {
      loopback.push_back(address);
    } else {
      (isV6 ? v6 : v4).push_back(address);
    }
  }
  std::vector<std::string> out = std::move(v4);
  out.insert(out.end(), v6.begin(), v6.end());
  if (out.empty()) out = std::move(loopback);
  return out;
}

void Screens::start(ScreenServing& server, const std::filesystem::path& file) {
  std::lock_guard lock(mutex);
  serving = &server;
  path = file;
  auto read = readScreensConfig(path);
  if (!read) {
    std::cerr << "Other screens are off: cannot read " << read.error().message << '\n';
    return;
  }
  if (*read) config = **read;
  applyLocked();
}

void Screens::stop() {
  std::lock_guard lock(mutex);
  if (serving) serving->stop();
  serving = nullptr;
}

void Screens::applyLocked() {
  if (!serving) return;
  error.clear();
  if (!config.enabled) {
    serving->stop();
    return;
  }
  if (auto served = serving->serve(config.port, config.key); !served) error = served.error().message;
}

ScreensStatus Screens::statusLocked() {
  ScreensStatus out;
  out.enabled = config.enabled;
  out.port = config.port;
  out.error = error;
  if (!serving) return out;
  if (config.enabled && error.empty()) {
    out.addresses = screenAddresses(serving->hostAddresses(), config.port, config.key);
    if (!out.addresses.empty()) {
      const QrPicture qr = serving->qrCode(out.addresses.front());
      out.qrPath = qr.path;
      out.qrSize = qr.size;
    }
    out.connected = serving->connectedScreens();
  }
  return out;
}

ScreensStatus Screens::status() {
  std::lock_guard lock(mutex);
  return statusLocked();
}

Result<void> Screens::save(const ScreensConfig& next) {
  if (path.empty()) return fail("other screens are not available");
  if (auto written = writeScreensConfig(path, next); !written) return wrap("cannot save the screens file", written.error());
  config = next;
  return {};
}

Result<ScreensStatus> Screens::configure(bool enabled, std::int64_t port) {
  if (auto ok = checkScreensPort(port); !ok) return std::unexpected(ok.error());
  std::lock_guard lock(mutex);
  ScreensConfig next = config;
  next.enabled = enabled;
  next.port = port;
  if (next.key.empty()) next.key = newScreensKey();
  const bool unchanged = next.enabled == config.enabled && next.port == config.port && next.key == config.key;
  if (auto saved = save(next); !saved) return std::unexpected(saved.error());
  // Switching on again after a failure tries again; an unchanged running server stays as it is.
  if (!unchanged || !error.empty()) applyLocked();
  return statusLocked();
}

Result<ScreensStatus> Screens::renewKey() {
  std::lock_guard lock(mutex);
  ScreensConfig next = config;
  next.key = newScreensKey();
  if (auto saved = save(next); !saved) return std::unexpected(saved.error());
  applyLocked();
  return statusLocked();
}

void Screens::publish(std::string board) {
  // Under the lock, so stop() cannot let the server go while a late call still hands it a board;
  // publish() only queues.
  std::lock_guard lock(mutex);
  if (serving) serving->publish(std::move(board));
}

}  // namespace vantreo
