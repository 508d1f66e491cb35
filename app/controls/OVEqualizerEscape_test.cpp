/*
 * Checks which of two hooks a router calls when equalizer editing ends, as chosen by a flag in the
 * shared defaults.
 */
#include "app/core/OVRouterBase.h"
#include "app/settings/OVDefaults.h"

#include <gtest/gtest.h>

namespace {

// Counts the calls to both hooks, so a test sees that one ran and that the other did not.
class PanelRouter : public OVRouterBase {
public:
    int exits = 0;
    int presetCloses = 0;

protected:
    void exitEqualizerEditing() override { ++exits; }
    void handlePresetClose() override { ++presetCloses; }
};

TEST(OVEqualizerEscapeTest, EscapeLeavesTheValueEditModeWhileOnElseClosesThePresetEdit) {
    PanelRouter router;
    // Relies on the flag being off when the test starts.
    router.endEqualizerEditMode();
    EXPECT_EQ(router.exits, 0);
    EXPECT_EQ(router.presetCloses, 1);
    OVDefaults::sharedDefaults()->setHasEQValueEditMode(true);
    router.endEqualizerEditMode();
    // The defaults are shared, so the flag is put back before the checks and does not leak into
    // other tests.
    OVDefaults::sharedDefaults()->setHasEQValueEditMode(false);
    EXPECT_EQ(router.exits, 1);
    EXPECT_EQ(router.presetCloses, 1);
    EXPECT_FALSE(OVRouterBase::shared().isHeadphoneUIPresented()) << "the stand-in shows no headphone pop-over";
}

} // namespace
