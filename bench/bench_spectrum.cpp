// The meter's per-block analysis runs inside the sound-device callback, once
// per 512-sample block (23.2 ms at 22050 Hz).
#include "controls/meter_bands.h"
#include "controls/spectrum.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

static void BM_SpectrumLevelsPerBlock(benchmark::State& state)
{
    std::vector<int16_t> block(512);
    for (unsigned i = 0; i < block.size(); ++i)
        block[i] = static_cast<int16_t>(12000 * std::sin(i * 0.3) + 5000 * std::sin(i * 1.7));
    MeterBands meter;
    meter.setBandCount(SpectrumBandCount, 20);
    int levels[SpectrumBandCount];
    for (auto _ : state) {
        computeSpectrumLevels(block.data(), 512, 22050, false, levels);
        meter.setLevels(levels, SpectrumBandCount);
        benchmark::DoNotOptimize(levels);
    }
}
BENCHMARK(BM_SpectrumLevelsPerBlock);
