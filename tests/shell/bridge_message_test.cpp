/*
 * Checks how a message from the page becomes an answer. takeBridgeMessage either answers at once,
 * for malformed messages and addresses to open, or returns nothing and later hands the call's name
 * and answer to a callback on another thread. The fixture supplies a recording opener and a
 * CallTracker, and runCall turns the later delivery into a plain return value. The last test looks
 * at the text of the script that gives the page its side of the bridge.
 */
#include "shell/bridge_message.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app_fixture.hpp"

namespace vantreo {
namespace {

using nlohmann::json;

// What one call delivered, and on which thread.
struct Delivered {
  std::string name;
  // Two layers: the outer one tells success from an error, and the inner one is empty when the
  // operation succeeded without a result. A result is JSON text.
  BridgeAnswer answer;
  std::thread::id thread;
};

// Runs messages against the app of AppTest, with an opener that starts no browser and only records
// what it was asked to open.
class BridgeMessageTest : public AppTest {
 protected:
  std::shared_ptr<CallTracker> calls = std::make_shared<CallTracker>();
  std::vector<std::string> opened;
  // What the opener returns. It starts out as success; a test assigns a failure to play a system
  // that cannot open the address.
  Result<void> openerAnswer;

  AddressOpener opener() {
    // Reads openerAnswer when it is called, not when it is made. It holds a pointer to the
    // fixture, so it must not be called after the test has ended.
    return [this](const std::string& address) {
      opened.push_back(address);
      return openerAnswer;
    };
  }

  // Takes a message whose call runs; returns what the call delivered.
  Delivered runCall(const json& message) {
    // Shared with the callback, so that a delivery arriving after the timeout below still finds a
    // living promise to fill.
    auto delivered = std::make_shared<std::promise<Delivered>>();
    auto later = delivered->get_future();
    auto atOnce = takeBridgeMessage(*app, calls, message, opener(),
                                 [delivered](const std::string& name, BridgeAnswer answer) {
                                   // The thread id is taken inside the callback, since it has to
                                   // name the delivering thread and not the waiting one.
                                   delivered->set_value({name, std::move(answer), std::this_thread::get_id()});
                                 });
    EXPECT_FALSE(atOnce.has_value()) << message << " was answered at once";
    // The deadline turns a lost delivery into a failure instead of a hang. The empty Delivered
    // returned then has no name, so the caller's own check of the name fails as well.
    if (later.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << message << " delivered nothing";
      return {};
    }
    return later.get();
  }
};

TEST_F(BridgeMessageTest, WhatRunsNoCallIsAnsweredAtOnceAndNothingIsDelivered) {
  // The first five lack the required form: an object with a text under "call" and also an "args"
  // entry. The others reach the check of the address, where "https:" shows that a scheme alone is
  // not enough.
  const std::vector<std::pair<json, std::string>> cases{
      {json("not an object"), "malformed bridge message"},
      {json::array({1, 2}), "malformed bridge message"},
      {json{{"args", json::array()}}, "malformed bridge message"},
      {json{{"call", "SetTeamname"}}, "malformed bridge message"},
      {json{{"call", 3}, {"args", json::array()}}, "malformed bridge message"},
      {json{{"openInBrowser", 3}}, "the address must be a text"},
      {json{{"openInBrowser", "file:///etc/passwd"}}, "only http and https addresses can be opened"},
      {json{{"openInBrowser", "javascript:alert(1)"}}, "only http and https addresses can be opened"},
      {json{{"openInBrowser", "https:"}}, "only http and https addresses can be opened"},
  };
  for (const auto& [message, error] : cases) {
    bool delivered = false;
    auto atOnce = takeBridgeMessage(*app, calls, message, opener(),
                                 [&](const std::string&, BridgeAnswer) { delivered = true; });
    // The outer optional says that an answer came at once, the value inside it whether that answer
    // is a refusal. The order matters, as each step reads through the one before.
    ASSERT_TRUE(atOnce.has_value()) << message;
    ASSERT_FALSE(atOnce->has_value()) << message << " was not refused";
    EXPECT_EQ(atOnce->error().message, error) << message;
    EXPECT_FALSE(delivered) << message;
  }
  EXPECT_TRUE(opened.empty()) << "a refused address reached the browser";
  // Calls are counted by what closing does with them, so both kinds are summed to show that no
  // call was begun.
  EXPECT_EQ(calls->count(AtClose::Finish) + calls->count(AtClose::Abandon), 0u);
}

TEST_F(BridgeMessageTest, AWebAddressGoesToTheOpenerWhoseRefusalIsTheAnswer) {
  // The scheme is accepted in capitals, and the address must reach the opener unchanged, not in a
  // normalised spelling.
  auto atOnce = takeBridgeMessage(*app, calls, json{{"openInBrowser", "HTTPS://example.com/a?b=c"}}, opener(),
                               [](const std::string&, BridgeAnswer) { ADD_FAILURE() << "delivered"; });
  ASSERT_TRUE(atOnce.has_value());
  ASSERT_TRUE(atOnce->has_value()) << atOnce->error().message;
  EXPECT_FALSE(atOnce->value().has_value()) << "opening has no result";
  EXPECT_EQ(opened, std::vector<std::string>{"HTTPS://example.com/a?b=c"});

  openerAnswer = fail("cannot open http://example.com/: no browser");
  atOnce = takeBridgeMessage(*app, calls, json{{"openInBrowser", "http://example.com/"}}, opener(),
                          [](const std::string&, BridgeAnswer) { ADD_FAILURE() << "delivered"; });
  ASSERT_TRUE(atOnce.has_value());
  ASSERT_FALSE(atOnce->has_value());
  EXPECT_EQ(atOnce->error().message, "cannot open http://example.com/: no browser");
}

TEST_F(BridgeMessageTest, ACallRunsOnAThreadOfItsOwnAndDeliversItsNameAndAnswer) {
  // The inner braces make a JSON array of one element, so the arguments sent are ["Scuderia"].
  const Delivered set = runCall(json{{"call", "SetTeamname"}, {"args", {"Scuderia"}}});
  EXPECT_EQ(set.name, "SetTeamname");
  ASSERT_TRUE(set.answer.has_value()) << set.answer.error().message;
  EXPECT_FALSE(set.answer->has_value()) << "an operation without a result delivered one";
  EXPECT_NE(set.thread, std::this_thread::get_id());

  const Delivered got = runCall(json{{"call", "GetState"}, {"args", json::array()}});
  EXPECT_EQ(got.name, "GetState");
  ASSERT_TRUE(got.answer.has_value() && got.answer->has_value());
  // The first star takes the value out of the answer, the second the JSON text out of the
  // optional. Finding the name here proves that the earlier call took effect.
  EXPECT_EQ(json::parse(**got.answer)["settings"]["teamname"], "Scuderia");

  // A refusal of the operation itself comes the same way, and changes nothing.
  const Delivered refused = runCall(json{{"call", "SetTeamname"}, {"args", {42}}});
  EXPECT_EQ(refused.name, "SetTeamname");
  ASSERT_FALSE(refused.answer.has_value());
  EXPECT_EQ(refused.answer.error().message, "SetTeamname: argument 1 must be a text, got a number");
  EXPECT_EQ(manager->GetState().settings.teamname, "Scuderia");
}

TEST_F(BridgeMessageTest, ACallIsCountedUntilItsAnswerIsDelivered) {
  // Asked for rather than assumed, so the test still looks at the right counter if the operation
  // is moved to the other kind.
  const AtClose kind = atClose("SetTeamname");
  std::promise<void> inDelivery;
  std::promise<void> letGo;
  auto released = letGo.get_future().share();
  auto atOnce = takeBridgeMessage(*app, calls, json{{"call", "SetTeamname"}, {"args", {"Scuderia"}}}, opener(),
                               [&](const std::string&, BridgeAnswer) {
                                 inDelivery.set_value();
                                 // Holds the callback open, which freezes the call in the middle
                                 // of its delivery while the test reads the count.
                                 released.wait();
                               });
  ASSERT_FALSE(atOnce.has_value());
  ASSERT_EQ(inDelivery.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(calls->count(kind), 1u) << "the call was no longer counted while its answer was on its way";
  letGo.set_value();
  // The count drops only after the callback has returned, at a moment the test cannot observe, so
  // it polls: 2000 rounds of 10 ms give about 20 seconds.
  for (int i = 0; i < 2000 && calls->count(kind) != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(calls->count(kind), 0u) << "a finished call is still counted";
}

TEST(PageBridgeScript, TheShellsWayToTheProgramComesFirstSoItsReturnLeavesNoObject) {
  const std::string send = "  const port = window.somewhere;\n  if (!port) return;\n  const send = (m) => port(m);\n";
  const std::string script = pageBridgeScript(send);
  // The shell's part must sit directly inside the function that wraps the script. There its
  // "return" ends the whole script, before window.vantreo is defined.
  EXPECT_TRUE(script.starts_with("(() => {\n" + send)) << script;
  EXPECT_TRUE(script.ends_with("})();\n")) << script;
  const auto proxy = script.find("new Proxy");
  const auto defined = script.find("Object.defineProperty(window, 'vantreo'");
  ASSERT_NE(proxy, std::string::npos);
  ASSERT_NE(defined, std::string::npos);
  EXPECT_LT(script.find("if (!port) return;"), defined);
  for (const char* part : {"send({ call: name, args })", "send({ openInBrowser: String(url) })",
                           "Object.freeze({ App, openInBrowser })"}) {
    EXPECT_NE(script.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace vantreo
