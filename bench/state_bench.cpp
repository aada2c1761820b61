// The state store's costs: the page's view of the state, and a save compared with a plain write.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "state/files.hpp"
#include "state/json_form.hpp"
#include "state/state_manager.hpp"

namespace {

using namespace vantreo;

// A folder on the same file system as the state file would be (VANTREO_BENCH_DIR, else the temp folder).
std::filesystem::path benchFolder() {
  const char* base = std::getenv("VANTREO_BENCH_DIR");
  std::string pattern =
      ((base != nullptr ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) / "vantreo-bench-XXXXXX")
          .string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::abort();
  }
  return pattern;
}

std::string base64(const std::string& bytes) {
  static constexpr char kTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kTable[v >> 18];
    out += kTable[(v >> 12) & 63];
    out += kTable[(v >> 6) & 63];
    out += kTable[v & 63];
  }
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kTable[v >> 18];
    out += kTable[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kTable[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// The largest logo the program accepts: 512000 bytes.
std::string largestLogo() {
  std::mt19937 rng(42);
  std::string image(512'000, '\0');
  for (char& c : image) {
    c = static_cast<char>(rng());
  }
  return "data:image/png;base64," + base64(image);
}

// A race weekend repeated: every 40 minutes a session, a third of them organisational.
std::vector<Event> schedule(int count) {
  std::vector<Event> events;
  const std::int64_t start = 1'765'800'000'000;
  for (int i = 0; i < count; ++i) {
    events.push_back(Event{"e" + std::to_string(1'000'000 + i), i % 3 == 2 ? "Drivers briefing" : "Free Practice",
                           start + static_cast<std::int64_t>(i) * 2'400'000, 1'800'000, i % 3 == 2 ? 1 : 0});
  }
  return events;
}

std::unique_ptr<StateManager> managerWith(const std::filesystem::path& folder, int events, bool logo) {
  auto made = StateManager::create(folder);
  if (!made) {
    std::abort();
  }
  AppState state = (*made)->ExportState();
  state.events = schedule(events);
  state.timezone = "UTC+1";
  if (logo) {
    state.settings.logoData = largestLogo();
    state.settings.showLogo = true;
  }
  (*made)->ImportState(state);
  return std::move(*made);
}

// The file replaced in place and synced: the least any save must do.
void writeInPlace(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
}

void BM_GetState(benchmark::State& st) {
  const auto folder = benchFolder();
  auto m = managerWith(folder, static_cast<int>(st.range(0)), false);
  for (auto _ : st) {
    benchmark::DoNotOptimize(m->GetState());
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_GetState)->Arg(50)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// One AddEvent, file write included; the event is taken out again outside the timing.
void BM_AddEvent(benchmark::State& st) {
  const auto folder = benchFolder();
  auto m = managerWith(folder, 50, st.range(0) != 0);
  for (auto _ : st) {
    const DisplayEvent added = m->AddEvent("Race 1", 1'765'900'000'000, 5'400'000, 0).value();
    st.PauseTiming();
    (void)m->DeleteEvent(added.id);
    st.ResumeTiming();
  }
  st.SetLabel(st.range(0) != 0 ? "largest logo" : "no logo");
  st.counters["bytes"] = static_cast<double>(serialize(m->ExportState()).value().size());
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_AddEvent)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The physical floor: the bytes of the same state (51 events) written in place once, with fsync.
void BM_PlainWrite(benchmark::State& st) {
  const auto folder = benchFolder();
  auto m = managerWith(folder, 51, st.range(0) != 0);
  const std::string bytes = serialize(m->ExportState()).value();
  const std::string path = (folder / "plain.json").string();
  for (auto _ : st) {
    writeInPlace(path, bytes);
  }
  st.SetLabel(st.range(0) != 0 ? "largest logo" : "no logo");
  st.counters["bytes"] = static_cast<double>(bytes.size());
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PlainWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The atomic replacement alone, to tell its cost from that of serialising.
void BM_AtomicWrite(benchmark::State& st) {
  const auto folder = benchFolder();
  auto m = managerWith(folder, 51, st.range(0) != 0);
  const std::string bytes = serialize(m->ExportState()).value();
  const auto path = folder / "atomic.json";
  for (auto _ : st) {
    if (!writeFileAtomically(path, bytes)) std::abort();
  }
  st.SetLabel(st.range(0) != 0 ? "largest logo" : "no logo");
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_AtomicWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Serialising the state alone.
void BM_Serialize(benchmark::State& st) {
  const auto folder = benchFolder();
  auto m = managerWith(folder, 51, st.range(0) != 0);
  const AppState state = m->ExportState();
  for (auto _ : st) {
    benchmark::DoNotOptimize(serialize(state));
  }
  st.SetLabel(st.range(0) != 0 ? "largest logo" : "no logo");
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_Serialize)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// Saves and plain writes of the same bytes taken in turns, so a busy disk weighs on both alike.
// Counters: mean time of each in ms and their ratio.
void BM_SaveOverPlainWrite(benchmark::State& st) {
  using Clock = std::chrono::steady_clock;
  const auto folder = benchFolder();
  auto m = managerWith(folder, 50, st.range(0) != 0);
  const std::string path = (folder / "plain.json").string();
  double saveSeconds = 0;
  double plainSeconds = 0;
  for (auto _ : st) {
    const auto t0 = Clock::now();
    const DisplayEvent added = m->AddEvent("Race 1", 1'765'900'000'000, 5'400'000, 0).value();
    const auto t1 = Clock::now();
    const std::string bytes = serialize(m->ExportState()).value();
    const auto t2 = Clock::now();
    writeInPlace(path, bytes);
    const auto t3 = Clock::now();
    (void)m->DeleteEvent(added.id);
    saveSeconds += std::chrono::duration<double>(t1 - t0).count();
    plainSeconds += std::chrono::duration<double>(t3 - t2).count();
  }
  const double n = static_cast<double>(st.iterations());
  st.counters["save_ms"] = saveSeconds / n * 1000;
  st.counters["plain_ms"] = plainSeconds / n * 1000;
  st.counters["ratio"] = saveSeconds / plainSeconds;
  st.SetLabel(st.range(0) != 0 ? "largest logo" : "no logo");
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SaveOverPlainWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
