#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/error.hpp"

namespace vantreo {

// What the main page last published about its board, cut into the Server-Sent Events messages
// that other screens get. The page sends {"settings": Settings, "schedule": {events, timezone,
// nextTrackId, nextOrgaId}, "clockZone": minutes east of UTC of its clock}. The logo leaves the
// settings and becomes a resource of its own, named by a version, so a large logo is sent to a
// screen once and not with every change. The page numbers its publications ("seq", growing
// from its load time in ms times 1000), and calls may overtake each other on their way here:
// only one newer than the newest kept is taken. A publication without "seq" is always taken.
class BoardFeed {
 public:
  // Takes a newly published board; gives the messages to send to every connected screen: only
  // the parts that changed (none when nothing did, or when it is older than the newest kept).
  // A malformed board changes nothing.
  Result<std::vector<std::string>> update(std::string_view published);

  // Everything a newly connected screen needs, in order: the retry time, settings, schedule.
  std::vector<std::string> openingMessages() const;

  // The heartbeat sent while nothing changes, so a screen can tell a quiet board from a lost one.
  static std::string aliveMessage();

  // The logo as the page had it (a data: address), and its version ("" without a logo).
  const std::string& logoAddress() const { return logo; }
  const std::string& logoVersion() const { return version; }

 private:
  std::string settingsMessage;
  std::string scheduleMessage;
  std::string logo;
  std::string version;
  std::optional<double> newestSeq;
};

// One Server-Sent Events message: "event: NAME\ndata: DATA\n\n". DATA must hold no line break.
std::string eventMessage(std::string_view name, std::string_view data);

// The media type and Base64 text of a "data:TYPE;base64,TEXT" address; false when it is not one.
struct DataAddress {
  std::string mediaType;
  std::string_view base64;
};
bool splitDataAddress(std::string_view address, DataAddress& out);

}  // namespace vantreo
