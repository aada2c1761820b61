/*
 * Checks the bridge that turns the page's JSON messages into calls on the App and posts the
 * answers back. handle() starts a call away from the window thread; the answer is queued there and
 * reaches the view when the test runs the queue with runWhenQueued(). A CallTracker counts running
 * calls by whether closing must wait for them. Dialogs that block until released let the tests
 * look at the moment when one call is stuck while others go on or the window closes.
 */
#include "shell/windows/bridge.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_fixture.hpp"
#include "fake_web_view.hpp"

namespace vantreo {
namespace {

using nlohmann::json;

// Holds every open-file dialog until the test lets it go; notes the thread it was asked on.
class HeldDialogs : public FileDialogs {
 public:
  // A promise can be set once, so one HeldDialogs serves a single openFile() call; a second would
  // throw.
  std::promise<std::thread::id> asked;
  // Has to be filled before a dialog is asked for, because waiting on an empty future is
  // undefined.
  std::shared_future<void> release;
  Result<std::string> openFile(const OpenFileOptions&) override {
    // Reported before blocking, so the test knows the dialog is open while it is still held.
    asked.set_value(std::this_thread::get_id());
    release.wait();
    return std::string();
  }
  Result<std::string> saveFile(const SaveFileOptions&) override { return std::string(); }
};

class WindowsBridgeTest : public AppTest {
 protected:
  // The tracker, the window thread and the view serve both this fixture's bridge and the held one,
  // so counts and answers of the two come together here.
  std::shared_ptr<CallTracker> calls = std::make_shared<CallTracker>();
  std::shared_ptr<QueuedWindowThread> thread = std::make_shared<QueuedWindowThread>();
  FakeWebView view;
  std::vector<std::string> opened;
  std::unique_ptr<Bridge> bridge;

  void SetUp() override {
    // Has to come first: the bridge takes a reference to the app that the base fixture sets up.
    AppTest::SetUp();
    bridge = std::make_unique<Bridge>(*app, calls, thread, view, [this](const std::string& address) -> Result<void> {
      opened.push_back(address);
      return {};
    });
  }

  // A call stops being counted just after its answer is posted: waits for the count to come to
  // running; false if it does not within 20 s.
  bool countComesTo(AtClose kind, std::size_t running) {
    for (int i = 0; i < 2000 && calls->count(kind) != running; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return calls->count(kind) == running;
  }

  // A second bridge over an App whose open-file dialogs wait until letGo is set.
  struct Held {
    // Members are destroyed from the last to the first, so the bridge goes before the App it
    // refers to, and the App before its dialogs. Keep this order.
    HeldDialogs dialogs;
    std::promise<void> letGo;
    std::unique_ptr<App> app;
    std::unique_ptr<Bridge> bridge;
    std::thread::id askedOn;
  };

  // The held bridge with its PickLogo call (of the given id) asking a dialog when it returns.
  std::unique_ptr<Held> holdPickLogo(int id) {
    auto held = std::make_unique<Held>();
    held->dialogs.release = held->letGo.get_future().share();
    // Built over the fixture's manager, so what is written through the held bridge shows up in
    // manager->GetState().
    held->app = std::make_unique<App>(*manager, manager->folder(), held->dialogs);
    held->bridge = std::make_unique<Bridge>(*held->app, calls, thread, view,
                                            [](const std::string&) -> Result<void> { return {}; });
    auto asked = held->dialogs.asked.get_future();
    held->bridge->handle(json({{"id", id}, {"call", "PickLogo"}, {"args", json::array()}}).dump());
    // The wait has a limit, so a call that never reaches its dialog fails the test instead of
    // hanging it.
    if (asked.wait_for(std::chrono::seconds(20)) == std::future_status::ready) {
      held->askedOn = asked.get();
    } else {
      // ASSERT macros need a function returning void, so this one notes the failure and still
      // returns the bridge.
      ADD_FAILURE() << "PickLogo asked no dialog";
    }
    return held;
  }
};

TEST_F(WindowsBridgeTest, ACallRunsAwayFromTheWindowThreadAndItsAnswerComesBackThereWithItsId) {
  bridge->handle(R"({"id":7,"call":"SetTeamname","args":["Scuderia"]})");
  bridge->handle(R"({"id":"eight","call":"GetState","args":[]})");
  // Nothing reaches the page before the window thread runs the answers.
  EXPECT_TRUE(view.posted.empty());
  ASSERT_TRUE(thread->runWhenQueued(2));
  ASSERT_EQ(view.posted.size(), 2u);
  // Each call runs on its own thread, so the answers may come in either order and are sorted by
  // id. The keys are JSON values because one id is a number and the other a text, and each must
  // come back in its own type.
  std::map<json, json> byId;
  for (const json& answer : view.answers()) byId[answer["id"]] = answer;
  EXPECT_EQ(byId[json(7)], json({{"id", 7}})) << "an operation without a result answers with the id alone";
  ASSERT_TRUE(byId[json("eight")].contains("result"));
  EXPECT_TRUE(byId[json("eight")]["result"].is_object());
}

TEST_F(WindowsBridgeTest, ArgumentsThatDoNotConvertFailTheCallWithoutRunningIt) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"({"id":1,"call":"SetTeamname","args":[42]})", "SetTeamname: argument 1 must be a text, got a number"},
      {R"({"id":2,"call":"SetTeamname","args":[]})", "SetTeamname takes 1 argument"},
      {R"({"id":3,"call":"SetTeamname","args":"Scuderia"})", "SetTeamname: the arguments must be a list"},
      {R"({"id":4,"call":"startScreens","args":[]})", "cannot be called from the page"},
      {R"({"id":5,"call":"NoSuchThing","args":[]})", "NoSuchThing"},
      {R"({"id":6,"args":[]})", "malformed bridge message"},
      {R"({"id":7,"call":"SetTeamname"})", "malformed bridge message"},
      {R"({"id":8,"openInBrowser":3})", "the address must be a text"},
      {R"({"id":9,"openInBrowser":"file:///C:/Windows/win.ini"})", "only http and https addresses can be opened"},
  };
  // Remembered so that the end can show that none of the refused messages changed it.
  const std::string teamname = manager->GetState().settings.teamname;
  for (const auto& [message, error] : cases) {
    const auto before = view.posted.size();
    bridge->handle(message);
    // Some refusals are posted within handle() itself, others come through the window thread. The
    // queue is run only when nothing has been posted yet.
    if (view.posted.size() == before) {
      ASSERT_TRUE(thread->runWhenQueued(1)) << message;
    }
    ASSERT_EQ(view.posted.size(), before + 1) << message;
    const json answer = json::parse(view.posted.back());
    // Even a malformed message is answered under its id, as with 6 and 7, so that the page's
    // waiting call can fail.
    EXPECT_EQ(answer["id"], json::parse(message)["id"]);
    ASSERT_TRUE(answer["error"].is_string()) << message;
    EXPECT_NE(answer["error"].get<std::string>().find(error), std::string::npos) << answer["error"];
  }
  EXPECT_EQ(manager->GetState().settings.teamname, teamname) << "a refused call changed the state";
  EXPECT_TRUE(opened.empty());
}

TEST_F(WindowsBridgeTest, MessagesWithoutAUsableIdAreDroppedAndAnAddressGoesToTheOpener) {
  // Without a text or whole-number id there is nobody to answer, so not even an error is posted,
  // and the ResetAll is not carried out either.
  for (const char* message : {"not json", "[1,2]", R"({"call":"ResetAll","args":[]})",
                              R"({"id":1.5,"call":"ResetAll","args":[]})", R"({"id":null,"call":"ResetAll","args":[]})"}) {
    bridge->handle(message);
  }
  // That nothing comes can be shown only by waiting, so the wait is cut to one second.
  EXPECT_FALSE(thread->runWhenQueued(1, std::chrono::seconds(1)));
  EXPECT_TRUE(view.posted.empty());
  bridge->handle(R"({"id":3,"openInBrowser":"https://example.com/a?b=c"})");
  // The opener runs inside handle(), so the address and its answer are there without running the
  // queue.
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/a?b=c"});
  EXPECT_EQ(view.answers(), std::vector<json>{json({{"id", 3}})});
}

TEST_F(WindowsBridgeTest, CallsRunConcurrentlyEachOnAThreadOfItsOwn) {
  const auto held = holdPickLogo(1);
  ASSERT_NE(held->askedOn, std::thread::id());
  EXPECT_NE(held->askedOn, std::this_thread::get_id());
  // While the dialog is open, another call is answered.
  held->bridge->handle(R"({"id":2,"call":"GetState","args":[]})");
  // The one answer queued must be that of call 2, since call 1 is still stuck in its dialog.
  ASSERT_TRUE(thread->runWhenQueued(1));
  ASSERT_EQ(view.answers().size(), 1u);
  EXPECT_EQ(view.answers()[0]["id"], 2);
  EXPECT_TRUE(countComesTo(AtClose::Abandon, 1u)) << calls->count(AtClose::Abandon);
  held->letGo.set_value();
  ASSERT_TRUE(thread->runWhenQueued(1));
  // The held dialog returns an empty text, and that is passed on as a result; it is not left out
  // as for an operation without one.
  EXPECT_EQ(view.answers().back(), json({{"id", 1}, {"result", ""}}));
  EXPECT_TRUE(countComesTo(AtClose::Abandon, 0u)) << calls->count(AtClose::Abandon);
}

TEST_F(WindowsBridgeTest, AtCloseAWritingCallFinishesAnAbandonedOneIsNotWaitedForAndNoAnswerReachesTheGoneView) {
  // Id 0 leaves 1 to 20 free for the AddEvent calls below.
  const auto held = holdPickLogo(0);
  ASSERT_NE(held->askedOn, std::thread::id());
  constexpr int added = 20;
  for (int i = 1; i <= added; ++i) {
    const json add{{"id", i}, {"call", "AddEvent"}, {"args", {"E" + std::to_string(i), 1741334400000 + i, 60, 0}}};
    held->bridge->handle(add.dump());
  }
  // The window closes now.
  held->bridge->detach();
  // Runs on another thread so that the wait can be timed. The dialog is still open at this point,
  // and closing has to return regardless.
  auto closing = std::async(std::launch::async, [&] { calls->waitForCallsThatMustFinish(); });
  ASSERT_EQ(closing.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "closing waited for the open dialog";
  EXPECT_EQ(manager->GetState().events.size(), static_cast<std::size_t>(added))
      << "closing went on before every AddEvent was written";
  // The PickLogo call is still in its dialog, which shows that closing went ahead without it.
  EXPECT_EQ(calls->count(AtClose::Abandon), 1u);
  held->letGo.set_value();
  // The 20 AddEvent answers and the one from PickLogo make 21. All are run after detach(), and
  // none may touch the view.
  ASSERT_TRUE(thread->runWhenQueued(added + 1));
  EXPECT_TRUE(view.posted.empty()) << "an answer reached the closed view";
}

TEST(WindowsBridgeScript, DefinesTheAppProxyOverTheWebViewsMessages) {
  // The script is searched as text, not run. The parts looked for include sending and receiving
  // messages, the browser request and the error and result fields that the bridge's answers carry.
  const std::string script(Bridge::script());
  for (const char* part : {"window.chrome.webview", "addEventListener('message'", "postMessage(text)",
                           "'vantreo'", "openInBrowser", "new Proxy", "answer.error", "answer.result"}) {
    EXPECT_NE(script.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace vantreo
