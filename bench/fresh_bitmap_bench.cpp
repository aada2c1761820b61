// What a repaint costs the web engine before it draws a single pixel. Without compositing,
// WebKitGTK paints each update into a new shared-memory bitmap (memfd, map, write, unmap)
// and hands it to the window process; a browser's compositor reuses its buffers. On a
// virtual machine every first touch of a page is a costly fault, so this is the floor under
// the board's flash and tick (see side-by-side.md).
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include <benchmark/benchmark.h>

namespace {

// The countdown's band at 1920 x 1080 (1920 x 247 pixels) and one tick's repaint of the
// clock and countdown digits (about 108,000 pixels), 4 bytes a pixel.
constexpr long bandBytes = 1920L * 247 * 4;
constexpr long tickBytes = 108000L * 4;

void FreshSharedBitmap(benchmark::State& state) {
  const auto bytes = static_cast<size_t>(state.range(0));
  int round = 0;
  for (auto _ : state) {
    int fd = memfd_create("bitmap", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
      state.SkipWithError("cannot make the shared memory");
      break;
    }
    void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
      state.SkipWithError("cannot map the shared memory");
      close(fd);
      break;
    }
    std::memset(pixels, ++round, bytes);
    benchmark::DoNotOptimize(pixels);
    munmap(pixels, bytes);
    close(fd);
  }
  state.counters["pages"] = static_cast<double>(bytes / 4096);
}

void ReusedBitmap(benchmark::State& state) {
  const auto bytes = static_cast<size_t>(state.range(0));
  int fd = memfd_create("bitmap", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    state.SkipWithError("cannot make the shared memory");
    return;
  }
  void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (pixels == MAP_FAILED) {
    state.SkipWithError("cannot map the shared memory");
    return;
  }
  int round = 0;
  std::memset(pixels, round, bytes);
  for (auto _ : state) {
    std::memset(pixels, ++round, bytes);
    benchmark::DoNotOptimize(pixels);
  }
  munmap(pixels, bytes);
}

}  // namespace

BENCHMARK(FreshSharedBitmap)->Arg(tickBytes)->Arg(bandBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReusedBitmap)->Arg(tickBytes)->Arg(bandBytes)->Unit(benchmark::kMicrosecond);
