#include "app/effectsui/OVEffectsViewController.h"
#include "app/effectsui/testsupport/EffectsPanelStates.h"
#include "app/effectsui/testsupport/EffectsPanelWorld.h"

#include "platform/foundation/Process.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/SnapshotComparison.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <unistd.h>

namespace {

using effectsuitest::EffectsPanelWorld;

std::string reference(const std::string& name) {
#ifdef ORVO_EFFECTSUI_SNAPSHOTS
    return std::string(ORVO_EFFECTSUI_SNAPSHOTS) + "/" + name + ".png";
#else
    return name + ".png";
#endif
}

// The panel carries text, whose rendering differs a little between font versions: a few hundred of its 800 × 170
// pixels may differ.
constexpr ui::test::SnapshotTolerance kTolerance{24, 1200};

// The looks the panel must keep: everything off, 3D with a silenced speaker, the wide and the narrow surround
// section, and both meter gradients.
TEST(EffectsPanelSnapshotTest, ThePanelKeepsItsLooks) {
    const std::set<std::string> compared = {
        "panel-all-off", "panel-3d-some-speakers-off", "panel-spatial-available", "panel-spatial-unavailable",
        "panel-meters",  "panel-meters-alternate"};
    for (const effectsuitest::PanelState& state : effectsuitest::panelStates()) {
        if (!compared.count(state.name)) {
            continue;
        }
        SCOPED_TRACE(state.name);
        EffectsPanelWorld world;
        state.prepare(world);
        auto panel = world.showPanel();
        state.shown(world);
        world.advance(1.0);
        EXPECT_TRUE(ui::test::matchesSnapshot(world.render(), reference(state.name), kTolerance));
    }
}

TEST(EffectsPanelGalleryProgramTest, TheGalleryWritesEveryState) {
#ifndef ORVO_EFFECTSUI_GALLERY
    GTEST_SKIP() << "the gallery program is not part of this build";
#else
    // A folder of this run's own: the test program may run as an account that cannot write into the build folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvo-effectsui-gallery-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    fnd::Process::Options options;
    options.arguments = {ORVO_EFFECTSUI_GALLERY, folder.string()};
    options.timeout = 120.0;
    auto result = fnd::Process::run(options);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->succeeded()) << result->standardError;
    std::vector<std::string> files;
    for (const effectsuitest::PanelState& state : effectsuitest::panelStates()) {
        files.push_back(state.name + ".png");
    }
    for (const char* other : {"surround-cell.png", "surround-cell-notice.png", "preamp-popover-minus-2.5.png",
                              "preamp-popover-no-preamp.png"}) {
        files.push_back(other);
    }
    for (const std::string& file : files) {
        const std::filesystem::path png = folder / file;
        EXPECT_TRUE(std::filesystem::exists(png)) << png;
        EXPECT_GT(std::filesystem::exists(png) ? std::filesystem::file_size(png) : 0, 500u) << png;
    }
    std::filesystem::remove_all(folder);
#endif
}

} // namespace
