/*
 * Turns each board the main page publishes into ready-made event texts and reports which of them
 * differ from the last ones. update checks the whole board before it changes any member, so a
 * refused one leaves the kept state intact. The kept texts serve twice: for comparison with the
 * next board, and as the opening messages of a screen that connects later. The class has no lock;
 * its caller must keep the calls on one thread, as the HTTP server does.
 */
#include "app/other_screens/feed.hpp"

#include <nlohmann/json.hpp>

namespace vantreo {
namespace {

// How long a screen waits before it reconnects after losing the stream.
constexpr int retryMs = 2000;

// A version that changes with the logo's text (FNV-1a, 64 bits, plus the length).
std::string versionOf(std::string_view text) {
  std::uint64_t hash = 1469598103934665603ULL;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  // Takes four bits at a time from the top: the first shift is 60, the last 0, giving 16 digits
  // with leading zeros kept.
  for (int i = 0; i < 16; ++i) out += digits[(hash >> (60 - 4 * i)) & 0xF];
  return out + "-" + std::to_string(text.size());
}

}  // namespace

std::string eventMessage(std::string_view name, std::string_view data) {
  std::string out;
  // The fixed parts take 7 + 7 + 2 = 16 characters, so the text is built in one allocation.
  out.reserve(name.size() + data.size() + 16);
  out.append("event: ").append(name).append("\ndata: ").append(data).append("\n\n");
  return out;
}

Result<std::vector<std::string>> BoardFeed::update(std::string_view published) {
  // With exceptions turned off, bad JSON comes back as a discarded value.
  auto board = nlohmann::json::parse(published, nullptr, false);
  if (board.is_discarded() || !board.is_object()) return fail("the board must be a JSON object");
  auto settings = board.find("settings");
  auto schedule = board.find("schedule");
  if (settings == board.end() || !settings->is_object()) return fail("the board has no settings object");
  if (schedule == board.end() || !schedule->is_object()) return fail("the board has no schedule object");
  if (const auto seq = board.find("seq"); seq != board.end()) {
    if (!seq->is_number()) return fail("the board's \"seq\" must be a number");
    // Numbers stay below 2^53, so a double holds them exactly.
    const double number = seq->get<double>();
    // An equal number is dropped too, and neither case is an error: the caller just has nothing to
    // send.
    if (newestSeq && number <= *newestSeq) return std::vector<std::string>{};
    newestSeq = number;
  }
  auto zone = board.find("clockZone");
  const nlohmann::json clockZone = zone != board.end() && zone->is_number_integer() ? *zone : nlohmann::json(nullptr);

  std::string newLogo;
  if (auto found = settings->find("logoData"); found != settings->end() && found->is_string()) {
    newLogo = found->get<std::string>();
    *found = "";
  }
  const std::string newVersion = newLogo.empty() ? std::string() : versionOf(newLogo);

  // A new logo alters the version in this object, so it alone is enough to make the settings
  // message differ. Object keys are kept sorted by nlohmann::json, so their order in the published
  // text does not count as a change.
  nlohmann::json settingsData{{"settings", std::move(*settings)}, {"logo", newVersion}, {"clockZone", clockZone}};
  // dump() escapes line breaks inside texts, so the data stays on one line as the stream needs.
  std::string nextSettings = eventMessage("settings", settingsData.dump());
  std::string nextSchedule = eventMessage("schedule", schedule->dump());

  std::vector<std::string> changed;
  if (nextSettings != settingsMessage) changed.push_back(nextSettings);
  if (nextSchedule != scheduleMessage) changed.push_back(nextSchedule);
  settingsMessage = std::move(nextSettings);
  scheduleMessage = std::move(nextSchedule);
  logo = std::move(newLogo);
  version = newVersion;
  return changed;
}

std::vector<std::string> BoardFeed::openingMessages() const {
  std::vector<std::string> out{"retry: " + std::to_string(retryMs) + "\n\n"};
  if (!settingsMessage.empty()) out.push_back(settingsMessage);
  if (!scheduleMessage.empty()) out.push_back(scheduleMessage);
  return out;
}

std::string BoardFeed::aliveMessage() { return eventMessage("alive", ""); }

bool splitDataAddress(std::string_view address, DataAddress& out) {
  constexpr std::string_view scheme = "data:";
  constexpr std::string_view marker = ";base64,";
  if (!address.starts_with(scheme)) return false;
  const auto at = address.find(marker);
  if (at == std::string_view::npos) return false;
  const std::string_view type = address.substr(scheme.size(), at - scheme.size());
  // The type ends up in a Content-Type header, where a line break would start a new header line.
  // Types with parameters are refused as well.
  if (type.empty() || type.find_first_of("\r\n;,") != std::string_view::npos) return false;
  out.mediaType = std::string(type);
  // For "data:image/png;base64,AAAA" the marker is at 14 and the text starts at 22. This is a view
  // into address, which must outlive it.
  out.base64 = address.substr(at + marker.size());
  return true;
}

}  // namespace vantreo
