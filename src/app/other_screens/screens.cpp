/*
 * Keeps the operator's choices for other screens, saves them to a file and drives the server to
 * match. A change is built as a copy of the configuration, written to disk, taken into memory and
 * only then applied, so a failed write leaves both memory and the running server as they were. One
 * mutex guards the configuration, the last serving error and the server pointer, and is held
 * across calls into the server. The server must therefore not call back into this class from those
 * calls. Before start() there is no file path, and changes are refused.
 */
#include "app/other_screens/screens.hpp"

#include <algorithm>
#include <iostream>
#include <string_view>


namespace vantreo {

namespace {

// Works on the text of the address. The /10 prefix fixes the first ten bits, which leaves 8, 9, a
// or b as the third hex digit: "fe80::1" and "febf::1" match, "fec0::1" does not.
bool isLinkLocal(const std::string& ip) {
  if (ip.starts_with("169.254.")) return true;
  // fe80::/10
  return ip.size() >= 4 && (ip.starts_with("fe8") || ip.starts_with("fe9") || ip.starts_with("fea") ||
                            ip.starts_with("feb") || ip.starts_with("FE8") || ip.starts_with("FE9") ||
                            ip.starts_with("FEA") || ip.starts_with("FEB"));
}

// Bridges of containers and virtual machines: only the machine itself is behind them.
bool isVirtualBridge(const std::string& name) {
  static constexpr std::string_view prefixes[] = {"docker", "br-",   "virbr", "veth",    "vnet",     "vmnet",
                                                  "vboxnet", "lxcbr", "lxdbr", "podman", "cni",      "flannel",
                                                  "cali",    "weave", "kube",  "vEthernet", "VirtualBox", "VMware"};
  for (const std::string_view prefix : prefixes) {
    if (name.starts_with(prefix)) return true;
  }
  return false;
}

// Catches tunnels by name prefix when the listing does not flag them, so "wg0" or "tun1" still
// ranks last.
bool isTunnelName(const std::string& name) {
  static constexpr std::string_view prefixes[] = {"tun", "tap", "wg", "tailscale", "zt", "ppp", "utun"};
  for (const std::string_view prefix : prefixes) {
    if (name.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> rankHostAddresses(const std::vector<platform::HostAddress>& addresses) {
  // Lower ranks first; the listing's order breaks ties, so the answer is stable.
  struct Ranked {
    int rank;
    std::size_t order;
    std::string ip;
  };
  std::vector<Ranked> kept;
  std::vector<std::string> loopback;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    const platform::HostAddress& a = addresses[i];
    if (a.ip.empty() || isLinkLocal(a.ip) || isVirtualBridge(a.interfaceName)) continue;
    const bool v6 = a.ip.find(':') != std::string::npos;
    // Loopback is set aside before ranking, so it can never stand beside an address that other
    // machines could use.
    if (a.loopback || a.ip.starts_with("127.") || a.ip == "::1") {
      loopback.push_back(a.ip);
      continue;
    }
    const bool tunnel = a.tunnel || isTunnelName(a.interfaceName);
    // A tunnel ranks last even when it holds the default route. Doubling the place leaves room for
    // the IP version: default route 0 for IPv4 and 1 for IPv6, other interfaces 2 and 3, tunnels 4
    // and 5.
    const int place = a.defaultRoute && !tunnel ? 0 : tunnel ? 2 : 1;
    kept.push_back({place * 2 + (v6 ? 1 : 0), i, a.ip});
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Ranked& x, const Ranked& y) { return x.rank < y.rank; });
  std::vector<std::string> out;
  for (Ranked& r : kept) out.push_back(std::move(r.ip));
  if (out.empty()) out = std::move(loopback);
  return out;
}

std::string screenAddress(const std::string& ip, std::int64_t port, const std::string& key) {
  const bool v6 = ip.find(':') != std::string::npos;
  // The brackets keep the colons of an IPv6 address apart from the one before the port.
  return "http://" + (v6 ? "[" + ip + "]" : ip) + ":" + std::to_string(port) + "/board/" + key;
}

void Screens::start(ScreenServing& server, const std::filesystem::path& file) {
  std::lock_guard lock(mutex);
  // Set before the file is read, so that after an unreadable file a later configure() can still
  // reach the server.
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
  // The pointer is cleared under the same lock, so once this returns no method here touches the
  // server and its owner may destroy it.
  if (serving) serving->stop();
  serving = nullptr;
}

// Brings the server in line with config; the caller holds the mutex. A refusal is kept in error
// for the status to show and is not returned, so a change can be saved and still report a port in
// use.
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
  if (!serving) {
    out.error = error;
    return out;
  }
  // The port was in use and has freed since: the server took it on its own.
  if (config.enabled && !error.empty() && serving->listening()) error.clear();
  out.error = error;
  if (config.enabled && error.empty()) {
    const std::vector<std::string> ips = rankHostAddresses(serving->hostAddresses());
    for (const std::string& ip : ips) {
      out.addresses.push_back(screenAddress(ip, config.port, config.key));
      // The operator's choice is matched against the addresses present now. If it is missing, the
      // first one is shown below, but config.address stays, so the choice returns with the
      // interface.
      if (ip == config.address) out.chosen = out.addresses.back();
    }
    if (out.chosen.empty() && !out.addresses.empty()) out.chosen = out.addresses.front();
    if (!out.chosen.empty()) {
      const QrPicture qr = serving->qrCode(out.chosen);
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

// The caller holds the mutex. Memory changes only after the write succeeds, so config never runs
// ahead of the file.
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
  // The first configure() without a key makes one; later calls keep it, so turning serving off and
  // on leaves the screens' addresses valid.
  if (next.key.empty()) next.key = newScreensKey();
  const bool unchanged = next.enabled == config.enabled && next.port == config.port && next.key == config.key;
  // Saved even when nothing changed, which also replaces a file that start() could not read.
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

Result<ScreensStatus> Screens::chooseAddress(const std::string& address) {
  std::lock_guard lock(mutex);
  std::string ip;
  if (!address.empty()) {
    if (!serving) return fail("other screens are not available");
    for (const std::string& candidate : rankHostAddresses(serving->hostAddresses())) {
      // The full address is rebuilt for each candidate and compared whole, so one with an old key
      // or port is refused. Only the IP is stored, which lets the choice outlast a new key or
      // port.
      if (screenAddress(candidate, config.port, config.key) == address) ip = candidate;
    }
    if (ip.empty()) return fail("This computer has no address " + address);
  }
  ScreensConfig next = config;
  next.address = ip;
  if (auto saved = save(next); !saved) return std::unexpected(saved.error());
  return statusLocked();
}

void Screens::publish(std::string board) {
  // Under the lock, so stop() cannot let the server go while a late call still hands it a board;
  // publish() only queues.
  std::lock_guard lock(mutex);
  if (serving) serving->publish(std::move(board));
}

}  // namespace vantreo
