#pragma once

// One writer and one reader of a CARingBuffer on real threads, with every kind of sample-time jump the capture side
// produces: buffers of varying size, a forward jump (a zeroed gap) and a jump back in each generation. The writer
// stamps every sample with its sample time, its channel and its generation (the count of jumps back), so frames
// rewritten under the same times after a jump differ from the ones they replace, and a copy mixing the two shows.
// Shared by the test suite (a short run) and the capture benchmark (the long soak). Header only: the benchmark links
// the library, not the tests.

#include "engine/capture/CARingBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace capture_testsupport {

struct RingStressResult {
    uint64_t goodReads = 0;
    uint64_t tornReads = 0;    // kOK reads whose frames are not those of their sample times in one generation
    uint64_t refusedReads = 0; // any code but kOK
    uint32_t generations = 0;
    std::string firstTear;
};

class RingBufferStress {
public:
    static constexpr uint32_t kChannels = 2;
    static constexpr int64_t kGenerationLength = 30'000;
    static constexpr int64_t kGapAfter = 15'000;
    static constexpr int64_t kGapLength = 2'500;

    // Sample value of a time, channel and generation; never zero and exact in a float.
    static float marker(int64_t t, uint32_t c, uint32_t generation) {
        const float v = float(int64_t(generation % 64) * 131072 + (t % 131072) + 1);
        return c == 0 ? v : -v;
    }
    // Where generation g begins: behind where the one before it ended, so every generation rewrites old times.
    static int64_t generationStart(uint32_t g) { return 40'000 + int64_t(g % 5) * 4'000; }

    // Runs `generations` generations (bounded by work, not time); the reader reads until the writer is done.
    static RingStressResult run(uint32_t generations, uint32_t seed = 1) {
        CARingBuffer rb;
        rb.allocate(kChannels, 4, 20 * 512);
        // Gap starts per generation, published before the store that makes the gap.
        auto gapStarts = std::make_unique<std::atomic<int64_t>[]>(generations + 1);
        for (uint32_t g = 0; g <= generations; ++g) {
            gapStarts[g].store(-1);
        }
        std::atomic<bool> done{false};
        std::atomic<int64_t> written{0};

        std::thread writer([&] {
            std::mt19937 rng(seed);
            std::uniform_int_distribution<uint32_t> sizes(1, 1024);
            std::vector<std::vector<float>> data(kChannels, std::vector<float>(1024));
            au::BufferList list(kChannels);
            for (uint32_t g = 0; g < generations; ++g) {
                const int64_t base = generationStart(g);
                int64_t t = base;
                bool jumped = false;
                while (t < base + kGenerationLength) {
                    if (!jumped && t >= base + kGapAfter) {
                        gapStarts[g].store(t);
                        t += kGapLength;
                        jumped = true;
                    }
                    const uint32_t n = sizes(rng);
                    for (uint32_t c = 0; c < kChannels; ++c) {
                        for (uint32_t i = 0; i < n; ++i) {
                            data[c][i] = marker(t + i, c, g);
                        }
                        list[c] = {1, n * 4, data[c].data()};
                    }
                    rb.store(list, n, t);
                    t += n;
                    written.store(t, std::memory_order_release);
                    if ((t & 0xFFF) < 64) {
                        std::this_thread::yield();
                    }
                }
            }
            done.store(true);
        });

        RingStressResult result;
        result.generations = generations;
        std::mt19937 rng(seed + 1);
        std::uniform_int_distribution<uint32_t> sizes(1, 2048);
        std::uniform_int_distribution<int64_t> lag(0, 12'000);
        std::vector<std::vector<float>> out(kChannels, std::vector<float>(2048));
        au::BufferList list(kChannels);
        while (!done.load()) {
            const uint32_t n = sizes(rng);
            const int64_t t = std::max<int64_t>(written.load(std::memory_order_acquire) - int64_t(n) - lag(rng), 0);
            for (uint32_t c = 0; c < kChannels; ++c) {
                list[c] = {1, 2048 * 4, out[c].data()};
            }
            if (rb.fetch(list, n, t) != CARingBuffer::kOK) {
                ++result.refusedReads;
                continue;
            }
            std::string tear = check(out, n, t, gapStarts.get(), generations);
            if (tear.empty() && list[0].dataByteSize != n * 4) {
                tear = "byte size not set to the frames fetched";
            }
            if (tear.empty()) {
                ++result.goodReads;
            } else {
                if (result.tornReads++ == 0) {
                    result.firstTear = std::move(tear);
                }
            }
        }
        writer.join();
        return result;
    }

private:
    // Empty when [t, t + n) holds one generation's frames (zeros only inside that generation's gap).
    static std::string check(const std::vector<std::vector<float>>& out, uint32_t n, int64_t t,
                             const std::atomic<int64_t>* gapStarts, uint32_t generations) {
        // The generation is named by the first non-zero sample; an all-zero read must lie in some generation's gap.
        int64_t generation = -1;
        for (uint32_t i = 0; i < n && generation < 0; ++i) {
            if (out[0][i] != 0.0f) {
                generation = int64_t(out[0][i] - 1) / 131072;
            }
        }
        // Times before the first generation's start were never written: the writer's first store jumped over them.
        auto inGap = [&](uint32_t g, int64_t st) {
            const int64_t gap = gapStarts[g].load();
            return st < generationStart(0) || (gap >= 0 && st >= gap && st < gap + kGapLength);
        };
        if (generation < 0) {
            for (uint32_t g = 0; g < generations; ++g) {
                if (inGap(g, t) && inGap(g, t + n - 1)) {
                    return {};
                }
            }
            return "zeros outside every gap at time " + std::to_string(t);
        }
        for (uint32_t g = uint32_t(generation); g < generations; g += 64) {
            bool matches = true;
            for (uint32_t c = 0; c < kChannels && matches; ++c) {
                for (uint32_t i = 0; i < n && matches; ++i) {
                    const int64_t st = t + i;
                    const float expected = inGap(g, st) ? 0.0f : marker(st, c, g);
                    matches = out[c][i] == expected;
                }
            }
            if (matches) {
                return {};
            }
        }
        return "frames of more than one generation or time in the read of " + std::to_string(n) + " at " +
               std::to_string(t);
    }
};

} // namespace capture_testsupport
