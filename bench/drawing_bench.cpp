// A heavy frame of the drawing layer: 100,000 points, each with its own colour and alpha,
// and 1,000 rotated blits.
#include <benchmark/benchmark.h>

#include "bench_backends.h"

static void BM_PlotsAndRotatedBlits(benchmark::State& state) {
  UseBenchBackend();
  OpenDisplay(1024, 768, 0, 60, 0);
  SetAutoCentreHandles(true);
  SetLoadMaskColor(0, 0, 0);
  TImage ship = LoadEmbeddedImage("img\\ships\\ship_01br.png");
  SetBlend(3);
  for (auto _ : state) {
    Cls();
    for (int i = 0; i < 100000; ++i) {
      SetAlpha((i % 97) / 96.0f);
      SetColor(static_cast<float>(i % 256), static_cast<float>((i * 7) % 256), 200);
      Plot(static_cast<float>(i % 1024), static_cast<float>((i / 1024) * 7 % 768));
    }
    SetAlpha(1);
    SetColor(255, 255, 255);
    for (int i = 0; i < 1000; ++i) {
      SetDrawAngle(static_cast<float>(i * 13));
      BlitImage(ship, static_cast<float>(i * 37 % 1000), static_cast<float>(i * 53 % 740));
    }
    SetDrawAngle(0);
    Flip(0);
  }
  state.SetLabel(BenchBackendName());
}
BENCHMARK(BM_PlotsAndRotatedBlits)->Unit(benchmark::kMillisecond);
