#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/windows/main_thread.hpp"
#include "shell/windows/web_view.hpp"

namespace vantreo {

// Stands in for WebView2: records what the shell asked of it.
class FakeWebView : public WebView {
 public:
  std::vector<WebViewSettings> settings;
  std::vector<std::string> scripts;
  std::vector<std::string> filters;
  std::vector<std::string> navigations;
  std::vector<std::string> posted;
  bool closed = false;

  void applySettings(const WebViewSettings& chosen) override { settings.push_back(chosen); }
  void addScriptAtDocumentStart(std::string_view script) override { scripts.emplace_back(script); }
  void addResourceFilter(std::string_view pattern) override { filters.emplace_back(pattern); }
  void navigate(std::string_view uri) override { navigations.emplace_back(uri); }
  void postJson(std::string_view json) override { posted.emplace_back(json); }
  void close() override { closed = true; }

  std::vector<nlohmann::json> answers() const {
    std::vector<nlohmann::json> parsed;
    for (const auto& text : posted) parsed.push_back(nlohmann::json::parse(text));
    return parsed;
  }
};

// The window's thread, played by the test's own thread: work waits in a queue until the test
// runs it.
class QueuedWindowThread : public WindowThread {
 public:
  bool post(std::function<void()> work) override {
    std::lock_guard lock(mutex);
    queue.push_back(std::move(work));
    arrived.notify_all();
    return true;
  }
  // Waits until count pieces of work have come (false after the deadline), then runs them all.
  bool runWhenQueued(std::size_t count, std::chrono::seconds deadline = std::chrono::seconds(20)) {
    std::deque<std::function<void()>> ready;
    {
      std::unique_lock lock(mutex);
      if (!arrived.wait_for(lock, deadline, [&] { return queue.size() >= count; })) return false;
      ready.swap(queue);
    }
    for (auto& work : ready) work();
    return true;
  }
  std::size_t queued() {
    std::lock_guard lock(mutex);
    return queue.size();
  }

 private:
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<std::function<void()>> queue;
};

}  // namespace vantreo
