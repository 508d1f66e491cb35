#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

namespace ui {
class CairoCanvas;
class Window;
} // namespace ui

namespace ui::test {

// How far a rendering may stray from its reference: antialiased edges and text differ a little between machines
// (cairo, pixman and font versions), so each channel may differ by `channel` (0–255, premultiplied), and up to
// `pixels` pixels may differ by more.
struct SnapshotTolerance {
    int channel = 3;
    size_t pixels = 0;
};

// The pixels where two renderings differ beyond the channel tolerance.
struct SnapshotDifference {
    bool sameSize = false;
    size_t differingPixels = 0;
    int largestChannelDifference = 0;
};

SnapshotDifference compareSnapshots(const CairoCanvas& actual, const CairoCanvas& reference, int channelTolerance);

// Compares a rendering with the reference PNG at `referencePath`. A missing or unreadable reference, another size,
// or more differing pixels than allowed fails; the failure then leaves <name>.actual.png and <name>.diff.png (the
// rendering faded, differing pixels red) in the test output folder, <name> being the reference's file name without
// extension. With ORVO_UPDATE_SNAPSHOTS=1 in the environment the reference is rewritten from the rendering instead.
::testing::AssertionResult matchesSnapshot(const CairoCanvas& actual, const std::string& referencePath,
                                           SnapshotTolerance tolerance = {});
// The window's backing store, drawn first if it needs it.
::testing::AssertionResult matchesSnapshot(Window& window, const std::string& referencePath,
                                           SnapshotTolerance tolerance = {});

// The reference's pixels on a canvas of its pixel size, nullptr when it cannot be read.
std::unique_ptr<CairoCanvas> loadSnapshot(const std::string& path);

} // namespace ui::test
