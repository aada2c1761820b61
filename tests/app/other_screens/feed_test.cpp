/*
 * Checks how a feed turns whole boards, given as JSON text, into event-stream messages for
 * screens. Each update is compared with what the feed kept from earlier ones, and just the changed
 * part, settings or schedule, comes back as a message. The logo is taken out of the settings and
 * replaced by a version, while its data address stays readable from the feed. A screen that
 * connects later gets the kept state through openingMessages, so the tests use that call to see
 * what an update left behind.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/other_screens/feed.hpp"

namespace vantreo {
namespace {

using json = nlohmann::json;

// Builds a board with the parts the tests vary; showLogo follows from whether a logo is given.
// dump() without an indent writes everything on one line.
std::string board(const std::string& teamname, const std::string& logo, const json& events, int zone = 60) {
  return json{{"settings", {{"teamname", teamname}, {"logoData", logo}, {"showLogo", !logo.empty()}, {"offset", 0}}},
              {"schedule", {{"events", events}, {"timezone", "UTC+1"}, {"nextTrackId", ""}, {"nextOrgaId", ""}}},
              {"clockZone", zone}}
      .dump();
}

// The JSON of one "event: NAME\ndata: DATA\n\n" message, after checking its frame.
json dataOf(const std::string& message, const std::string& name) {
  // EXPECT is used in this helper because gtest's ASSERT macros need a function returning void.
  const std::string head = "event: " + name + "\ndata: ";
  EXPECT_TRUE(message.starts_with(head)) << message;
  EXPECT_TRUE(message.ends_with("\n\n")) << message;
  // Cuts off the head and the two closing line breaks. For "event: settings\ndata: {}\n\n" the
  // head has 22 characters of 26, which leaves 26 - 22 - 2 = 2, the "{}".
  const std::string data = message.substr(head.size(), message.size() - head.size() - 2);
  EXPECT_EQ(data.find('\n'), std::string::npos) << "a line break inside the data: " << message;
  return json::parse(data);
}

// The line break in the name tests the framing: a raw one would end the data line early, so it has
// to travel as an escaped \n. json::array makes sure the single event is wrapped in a list.
const json oneEvent = json::array({{{"id", "a"}, {"name", "FP1\nline two"}, {"type", 0}, {"startTime", 1000}, {"duration", 60000}}});

TEST(BoardFeed, TheFirstBoardGivesSettingsAndScheduleWithTheLogoTakenOut) {
  BoardFeed feed;
  auto sent = feed.update(board("Pit Crew", "data:image/png;base64,iVBORw0KGgo=", oneEvent));
  ASSERT_TRUE(sent) << sent.error().message;
  ASSERT_EQ(sent->size(), 2u);
  const json settings = dataOf((*sent)[0], "settings");
  EXPECT_EQ(settings["settings"]["teamname"], "Pit Crew");
  EXPECT_EQ(settings["settings"]["logoData"], "");
  EXPECT_TRUE(settings["settings"]["showLogo"]);
  // The version stands beside the settings and the logo text inside them is blank, so a settings
  // message stays small however large the logo is.
  EXPECT_EQ(settings["logo"], feed.logoVersion());
  EXPECT_FALSE(feed.logoVersion().empty());
  EXPECT_EQ(settings["clockZone"], 60);
  EXPECT_EQ(feed.logoAddress(), "data:image/png;base64,iVBORw0KGgo=");
  const json schedule = dataOf((*sent)[1], "schedule");
  // The message carries the schedule's own content at the top level, without the "schedule" key
  // around it.
  EXPECT_EQ(schedule["events"], oneEvent);
  EXPECT_EQ(schedule["timezone"], "UTC+1");
}

TEST(BoardFeed, OnlyChangedPartsAreSentAndAnUnchangedBoardSendsNothing) {
  BoardFeed feed;
  ASSERT_TRUE(feed.update(board("A", "", oneEvent)));
  auto same = feed.update(board("A", "", oneEvent));
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->empty());

  // Each later update changes one part against the board before it, so exactly one message is due.
  auto renamed = feed.update(board("B", "", oneEvent));
  ASSERT_TRUE(renamed);
  ASSERT_EQ(renamed->size(), 1u);
  EXPECT_EQ(dataOf((*renamed)[0], "settings")["settings"]["teamname"], "B");

  auto activated = feed.update(board("B", "", json::array()));
  ASSERT_TRUE(activated);
  ASSERT_EQ(activated->size(), 1u);
  EXPECT_EQ(dataOf((*activated)[0], "schedule")["events"], json::array());
}

TEST(BoardFeed, ANewLogoGetsANewVersionAndNoLogoHasNone) {
  BoardFeed feed;
  ASSERT_TRUE(feed.update(board("A", "data:image/png;base64,AAAA", oneEvent)));
  const std::string first = feed.logoVersion();
  // The two addresses differ in their last character alone, which must be enough for a new
  // version.
  ASSERT_TRUE(feed.update(board("A", "data:image/png;base64,AAAB", oneEvent)));
  EXPECT_NE(feed.logoVersion(), first);
  ASSERT_TRUE(feed.update(board("A", "", oneEvent)));
  EXPECT_EQ(feed.logoVersion(), "");
  EXPECT_EQ(feed.logoAddress(), "");
}

TEST(BoardFeed, AMalformedBoardIsRefusedAndChangesNothing) {
  BoardFeed feed;
  ASSERT_TRUE(feed.update(board("Kept", "", oneEvent)));
  const auto before = feed.openingMessages();
  // Covers text that is no JSON, a list instead of an object, a board without settings and a
  // schedule of the wrong type. The last has usable settings, so it shows that nothing is taken
  // before the whole board has been checked.
  for (const std::string& bad : {std::string("not json"), std::string("[]"), std::string(R"({"schedule": {}})"),
                                 std::string(R"({"settings": {}, "schedule": []})")}) {
    EXPECT_FALSE(feed.update(bad)) << bad;
  }
  EXPECT_EQ(feed.openingMessages(), before);
}

TEST(BoardFeed, ANewScreenGetsTheRetryTimeAndTheWholeBoard) {
  BoardFeed feed;
  // Before the first board there is just the reconnection delay, in milliseconds. Afterwards the
  // settings and the schedule follow it, which is why the tests read them at index 1 and 2.
  EXPECT_EQ(feed.openingMessages(), std::vector<std::string>{"retry: 2000\n\n"});
  ASSERT_TRUE(feed.update(board("A", "", oneEvent)));
  const auto opening = feed.openingMessages();
  ASSERT_EQ(opening.size(), 3u);
  EXPECT_EQ(dataOf(opening[1], "settings")["settings"]["teamname"], "A");
  EXPECT_EQ(dataOf(opening[2], "schedule")["events"], oneEvent);
  // The empty data line is needed: browsers do not dispatch an event that has no data line at all.
  EXPECT_EQ(BoardFeed::aliveMessage(), "event: alive\ndata: \n\n");
}

std::string numbered(const std::string& teamname, const json& seq) {
  json b = json::parse(board(teamname, "", oneEvent));
  // A null seq leaves the key out altogether; any other JSON value is written as given, which lets
  // a test send a text instead of a number.
  if (!seq.is_null()) b["seq"] = seq;
  return b.dump();
}

// Publications overtake each other on their way from the page: only a newer one is taken.
TEST(BoardFeed, OnlyAPublicationNewerThanTheNewestKeptIsTaken) {
  struct Step {
    std::string board;
    bool taken;
    std::string teamname;  // what a new screen sees after the step
  };
  // About 1.77e15, and doubled about 3.5e15; both are below 2^53, so adding 1 or 2 to the double
  // is exact.
  const double loaded = 1765850000000.0 * 1000;  // the page's load time in ms, times 1000
  // "F" shows that a board without a number does not reset the count: its loaded + 4 is compared
  // with the loaded + 5 of "D", although "E" was taken in between.
  const std::vector<Step> steps{
      {numbered("A", loaded + 2), true, "A"},
      {numbered("B", loaded + 1), false, "A"},  // older: arrived late
      {numbered("C", loaded + 2), false, "A"},  // the same number again
      {numbered("D", loaded + 5), true, "D"},
      {numbered("E", nullptr), true, "E"},  // without a number: taken as always
      {numbered("F", loaded + 4), false, "E"},
      {numbered("G", loaded * 2), true, "G"},  // the page was reloaded later
  };
  BoardFeed feed;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    auto changed = feed.update(steps[i].board);
    ASSERT_TRUE(changed) << i;
    // An outdated board is no error; it succeeds with an empty list. Each board has a new team
    // name, so a board that is taken has at least the settings to send.
    EXPECT_EQ(!changed->empty(), steps[i].taken) << i;
    EXPECT_EQ(dataOf(feed.openingMessages()[1], "settings")["settings"]["teamname"], steps[i].teamname) << i;
  }
  auto wrong = feed.update(numbered("H", "7"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message, "the board's \"seq\" must be a number");
}

TEST(BoardFeed, DataAddressesSplitIntoTypeAndText) {
  DataAddress out;
  ASSERT_TRUE(splitDataAddress("data:image/svg+xml;base64,PHN2Zz4=", out));
  EXPECT_EQ(out.mediaType, "image/svg+xml");
  EXPECT_EQ(out.base64, "PHN2Zz4=");
  // Refused are an empty text, a missing "data:", a missing ";base64", an empty media type and a
  // type with a line break in it.
  for (const char* bad : {"", "image/png;base64,AAAA", "data:image/png,AAAA", "data:;base64,AAAA",
                          "data:image/png\r\nX: y;base64,AAAA"}) {
    EXPECT_FALSE(splitDataAddress(bad, out)) << bad;
  }
}

}  // namespace
}  // namespace vantreo
