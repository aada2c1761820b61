// The native half of a bridge call: the table lookup, argument conversion, the operation and
// the JSON text the page receives. The transport's share is measured by bench/shell-bench.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "app/bridge_operations.hpp"
#include "state/json_form.hpp"
#include "state/state_manager.hpp"

namespace {

// The benchmarks open no dialog; every one would be cancelled.
struct NoDialogs : vantreo::FileDialogs {
  vantreo::Result<std::string> openFile(const vantreo::OpenFileOptions&) override { return std::string(); }
  vantreo::Result<std::string> saveFile(const vantreo::SaveFileOptions&) override { return std::string(); }
};

// Each benchmark builds its own Fixture before its timing loop, so the folder, the store and the
// events cost nothing in the results. The member order matters: app is built from the manager and
// the dialogs, and as the last member it is destroyed before them.
struct Fixture {
  std::filesystem::path dir;
  std::unique_ptr<vantreo::StateManager> manager;
  NoDialogs dialogs;
  std::unique_ptr<vantreo::App> app;

  explicit Fixture(int events) {
    // mkdtemp writes the chosen name over the six X's in place, so the pattern must be a writable
    // string.
    std::string pattern = (std::filesystem::temp_directory_path() / "vantreo-bench-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    manager = std::move(*vantreo::StateManager::create(dir));
    app = std::make_unique<vantreo::App>(*manager, manager->folder(), dialogs);
    for (int i = 0; i < events; ++i) {
      // Starts lie 45 minutes apart and each event lasts 30, which leaves gaps of 15 minutes. The
      // last argument is 1 for i = 1, 4, 7 and so on, otherwise 0.
      manager->AddEvent("Session " + std::to_string(i), 1767250800000 + i * 2700000LL, 1800000, i % 3 == 1);
    }
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

void GetStateAnswerText(benchmark::State& state) {
  Fixture fixture(static_cast<int>(state.range(0)));
  const nlohmann::json noArguments = nlohmann::json::array();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto answer = vantreo::callOperation(*fixture.app, "GetState", noArguments);
    // The first dereference takes the answer out of the result, the second its text. The state
    // never changes in the loop, so the last size stands for all rounds.
    bytes = (*answer)->size();
    benchmark::DoNotOptimize(answer);
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(GetStateAnswerText)->Arg(50)->Arg(1000)->Unit(benchmark::kMicrosecond);

void RefusedArguments(benchmark::State& state) {
  Fixture fixture(0);
  // The 1.5 stands where AddEvent takes its start in whole milliseconds. The call has to be
  // refused: an accepted one would add an event each round and the schedule would grow during the
  // measurement.
  const auto args = nlohmann::json::parse(R"(["Race", 1.5, 2, 0])");
  for (auto _ : state) benchmark::DoNotOptimize(vantreo::callOperation(*fixture.app, "AddEvent", args));
}
BENCHMARK(RefusedArguments);

}  // namespace

namespace {

// The parts of the answer, to see where the time goes.
void GetStateRecordOnly(benchmark::State& state) {
  Fixture fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(fixture.manager->GetState());
}
BENCHMARK(GetStateRecordOnly)->Arg(1000)->Unit(benchmark::kMicrosecond);

void GetStateTextWriterOnly(benchmark::State& state) {
  Fixture fixture(static_cast<int>(state.range(0)));
  // Taken once before the loop, so that only the writing of the text is timed.
  const vantreo::CurrentState current = fixture.manager->GetState();
  for (auto _ : state) benchmark::DoNotOptimize(vantreo::serialize(current, vantreo::JsonStyle::Compact));
}
BENCHMARK(GetStateTextWriterOnly)->Arg(1000)->Unit(benchmark::kMicrosecond);

void GetStateRecordThenText(benchmark::State& state) {
  Fixture fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The record is built anew each round, through the App but without callOperation, for
    // comparison with GetStateAnswerText at 1000 events.
    const vantreo::CurrentState current = fixture.app->GetState();
    benchmark::DoNotOptimize(vantreo::serialize(current, vantreo::JsonStyle::Compact));
  }
}
BENCHMARK(GetStateRecordThenText)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
