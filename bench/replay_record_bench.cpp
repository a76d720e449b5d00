// A match's record: the size of ten minutes of play (37,500 frames of 16 ms), and the cost
// of writing one frame to the file as the frame loop does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "game/match.h"
#include "game/replay_record.h"

namespace {

constexpr int kTenMinutes = 10 * 60 * 1000 / 16;

// Ten minutes of input. An ordinary match: paced steps of 16 or 17 ms with now and then a
// slow frame (which also moves the detail level), each player changing keys every 150 to
// 600 ms, slow motion now and then. A busy one: both players' keys change every frame and
// the detail every third frame.
std::vector<ReplayFrame> TenMinutes(bool busy) {
  std::mt19937 rng(busy ? 2 : 1);
  std::vector<ReplayFrame> frames;
  ReplayFrame f;
  int next[2] = {0, 0};
  for (int i = 0; i < kTenMinutes; ++i) {
    const unsigned r = rng() % 100;
    f.step = r < 45 ? 16 : r < 95 ? 17 : 18 + rng() % 30;
    if (f.step > 20 || (busy && i % 3 == 0))
      f.detailLevel = kDetailMin + static_cast<int>(rng() % (kDetailMax - kDetailMin));
    for (int p = 0; p < 2; ++p)
      if (busy || i >= next[p]) {
        f.actions[p].bits = static_cast<std::uint8_t>(rng() & 0x7F);
        next[p] = i + 10 + static_cast<int>(rng() % 28);
      }
    if (i % 5000 == 4000) f.slowMotion = !f.slowMotion;
    frames.push_back(f);
  }
  return frames;
}

void BM_TenMinuteRecordSize(benchmark::State& state) {
  const ReplayRecord record{{.version = "1.0"}, TenMinutes(state.range(0) != 0)};
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = EncodeReplay(record).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["record_kB"] = static_cast<double>(bytes) / 1000.0;
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / kTenMinutes;
}
BENCHMARK(BM_TenMinuteRecordSize)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"busy"})
    ->Unit(benchmark::kMillisecond);

// One frame appended to the file: coded and handed to the system, as the frame loop does.
void BM_RecordOneFrame(benchmark::State& state) {
  const std::vector<ReplayFrame> frames = TenMinutes(false);
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("orvandel-bench-" + std::to_string(getpid()) + ".orvandel-replay");
  std::filesystem::remove(file);
  std::string error;
  auto writer = ReplayWriter::Create(file, {.version = "1.0"}, error);
  if (!writer) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) {
    writer->Append(frames[i]);
    if (++i == frames.size()) i = 0;
  }
  writer.reset();
  std::filesystem::remove(file);
}
BENCHMARK(BM_RecordOneFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
