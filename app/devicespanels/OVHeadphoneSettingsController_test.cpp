// The headphone carousel (the Type tab) over simulated devices: the looks by output, choosing a kind, the page
// arrows and the computer's own speakers' pictures.
#include "app/controls/OVCollectionViewController.h"
#include "app/devices/OVMacDevice.h"
#include "app/devices/OVSupportedMacsList.h"
#include "app/devicespanels/OVHeadphoneCollectionItem.h"
#include "app/devicespanels/OVHeadphoneProfileController.h"
#include "app/devicespanels/OVHeadphoneSettingsController.h"
#include "app/devicespanels/testsupport/HeadphonePopOverWorld.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using devicespanelstest::HeadphonePopOverWorld;

// Every test starts with the pop-over open on its Type tab and a live carousel. The tests then
// drive it from outside, by switching the output, clicking and moving the clock, and read the
// result back from the shown tiles and arrows.
class HeadphoneCarouselTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The stored tab must be in place before the panel is shown: the carousel's controller is
        // made when its tab opens, so with another tab stored there would be nothing to fetch
        // below.
        fnd::UserDefaults::standardUserDefaults()->setInteger(
            OVHeadphoneProfileController::kOutputDeviceSettingTabTypeKey, OVHeadphoneProfileController::kTypeTab);
        panel = world.showPanel();
        carousel = panel->headPhoneSettingsVC();
        ASSERT_TRUE(carousel);
        ASSERT_TRUE(carousel->collectionVC());
    }

    // Renders before it looks the tile up, so the looks read are the current ones. The carousel
    // owns the tile; the tests ask again after each click or switch and don't keep the reference.
    OVHeadphoneCollectionItem& tile(int index) {
        world.render();
        OVHeadphoneCollectionItem* shown = carousel->tileAtIndex(index);
        EXPECT_TRUE(shown) << "tile " << index << " is not shown";
        return *shown;
    }
    // A button without an image gives an empty name, so a missing picture shows up as a failed
    // comparison of strings and not as a null dereference.
    static std::string imageName(const ui::Button& button) {
        return button.image() ? button.image()->name() : std::string();
    }
    // Moves the clock past the scroll animation and redraws.
    void settle() {
        // The order matters: the clock ends the animation, draining runs what was queued on the
        // main queue, such as the selection refresh, and only then does rendering show the outcome
        // of both.
        world.advance(1.0);
        world.drain();
        world.render();
    }
    // The left edge of the visible part of the row: 0 on the first page, the x of tile 4 on the
    // second.
    double visibleX() { return carousel->collectionVC()->scrollPosition().origin.x; }

    HeadphonePopOverWorld world;
    std::shared_ptr<OVHeadphoneProfileController> panel;
    std::shared_ptr<OVHeadphoneSettingsController> carousel;
};

TEST_F(HeadphoneCarouselTest, TilesOfferAChoiceOnlyOnARealHeadphoneOrSpeaker) {
    struct Case {
        const char* name;
        hal::ObjectID output;
        // The tile shown on; -1 none.
        int chosen;
        // False means a dimmed heading and disabled tiles, except for a tile that shows chosen.
        bool offered;
    };
    // Kind 1 is stored so that the headset's chosen tile differs from tile 0, which stands for the
    // internal speaker. With 0 stored, the two cases would look alike.
    world.storeHeadphoneType(1);
    const std::vector<Case> cases = {
        {"a USB headset: the stored kind", world.headset(), 1, true},
        {"the internal speaker: the first tile stands for it", world.internalSpeakers(), 0, false},
        {"another program's virtual device: nothing", world.loopback(), -1, false},
    };
    // The cases share one panel and run in order, so each also checks that the former output's
    // looks are undone: tile 1, on for the headset, must be off on the internal speaker.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.switchOutput(c.output);
        settle();
        EXPECT_EQ(carousel->heading->textColor(), c.offered ? OVHeadphoneSettingsController::kHeadingColor
                                                            : OVHeadphoneSettingsController::kDimmedHeadingColor);
        for (int index = 0; index < OVHeadphoneSettingsController::itemsPerPage; ++index) {
            SCOPED_TRACE(index);
            OVHeadphoneCollectionItem& shown = tile(index);
            const bool chosen = index == c.chosen;
            EXPECT_EQ(shown.isChosen(), chosen);
            EXPECT_EQ(shown.headphoneType->attributedStringValue().attributesAtIndex(0).foregroundColor,
                      chosen ? OVHeadphoneCollectionItem::kChosenCaptionColor
                             : OVHeadphoneCollectionItem::kCaptionColor);
            // A chosen tile keeps its full look even where no choice is offered. On the internal
            // speaker tile 0 is enabled at alpha 1.0 while tiles 1 to 3 are disabled at 0.5; on
            // the virtual device all four are dimmed.
            const bool full = c.offered || chosen;
            EXPECT_EQ(shown.headphoneImage->isEnabled(), full);
            EXPECT_EQ(shown.headphoneImage->alphaValue(), full ? 1.0 : 0.5);
            EXPECT_EQ(shown.headphoneType->alphaValue(), full ? 1.0 : 0.5);
        }
    }
    // On the internal speaker the first tile's picture is its chosen one even as its image.
    world.switchOutput(world.internalSpeakers());
    // The loop ended on the virtual device with no tile on, so this also covers the way from no
    // chosen tile to the first one.
    settle();
    EXPECT_EQ(imageName(*tile(0).headphoneImage), "on-ear headphones-selected");
    EXPECT_EQ(tile(0).headphoneType->stringValue(), "ON-EAR HEADPHONES");
}

TEST_F(HeadphoneCarouselTest, ChoosingATileStoresItsKindAndTurnsItOn) {
    world.storeHeadphoneType(0);
    world.switchOutput(world.headset());
    settle();
    // Without this the later check that tile 0 is cleared could pass on a tile that was never on.
    ASSERT_TRUE(tile(0).isChosen());

    world.click(*tile(2).headphoneImage);
    EXPECT_EQ(world.storedHeadphoneType(), 2);
    EXPECT_TRUE(tile(2).isChosen());
    EXPECT_FALSE(tile(0).isChosen()) << "the earlier kind's tile is cleared";

    // A player that cannot use its output answers no active kind: the choice is stored, the tile stays off.
    world.setSystemwideOutputState(1);
    // Storing and marking are separate steps: the stored kind goes from 2 to 3 although tile 3
    // doesn't turn on.
    world.click(*tile(3).headphoneImage);
    EXPECT_EQ(world.storedHeadphoneType(), 3);
    EXPECT_FALSE(tile(3).isChosen());
}

TEST_F(HeadphoneCarouselTest, ArrowsPageThroughTheKinds) {
    world.storeHeadphoneType(0);
    world.switchOutput(world.headset());
    settle();
    // State and picture of the previous arrow, then of the next one. Both are compared because an
    // arrow at its end of the row is hidden and also changes to its disabled picture.
    auto arrows = [&] {
        return std::vector<std::string>{
            carousel->previousButton->isHidden() ? "hidden" : "shown", imageName(*carousel->previousButton),
            carousel->nextButton->isHidden() ? "hidden" : "shown", imageName(*carousel->nextButton)};
    };
    using Arrows = std::vector<std::string>;
    // With four tiles to a page, tile 4 opens the second page. Reading its frame keeps the test
    // independent of the page width, which differs between systems.
    const double secondPage = carousel->collectionVC()->frameForIndex(4).origin.x;
    // At 0 the second page couldn't be told from the first, and the position checks below would
    // prove nothing.
    ASSERT_GT(secondPage, 0);
    EXPECT_EQ(visibleX(), 0);
    EXPECT_EQ(arrows(), (Arrows{"hidden", "Previous_Disable", "shown", "Next_Active"}));

    world.click(*carousel->nextButton);
    settle();
    EXPECT_EQ(visibleX(), secondPage) << "from the first page Next brings tile 4 to the left";
    EXPECT_EQ(arrows(), (Arrows{"shown", "Previous_Active", "shown", "Next_Active"}));
    // The computer's own speakers show this computer's family.
    EXPECT_EQ(
        imageName(*tile(5).headphoneImage),
        OVHeadphoneCollectionItem::picturesFor("built-in speakers", 5, carousel->currentMacDevice().get()).normal);

    // The end is checked by the last tile being visible and not by a position, since the last page
    // need not be a full one.
    world.click(*carousel->nextButton);
    settle();
    EXPECT_TRUE(carousel->collectionVC()->isLastItemVisible()) << "from a later page Next goes to the end";
    EXPECT_EQ(arrows(), (Arrows{"shown", "Previous_Active", "hidden", "Next_Disable"}));

    world.click(*carousel->previousButton);
    settle();
    EXPECT_EQ(visibleX(), secondPage) << "the row ended past two pages: back to tile 4";
    world.click(*carousel->previousButton);
    settle();
    EXPECT_EQ(visibleX(), 0);
    EXPECT_EQ(arrows(), (Arrows{"hidden", "Previous_Disable", "shown", "Next_Active"}));
}

TEST(HeadphoneCollectionItemTest, TheComputersOwnSpeakersArePicturedByItsFamily) {
    // The index in each case is a position in this list, and the family name serves only as the
    // trace label. Reordering the list means changing the indices here.
    const auto& families = OVSupportedMacsList::shared()->supportedDeviceList();
    struct Case {
        const char* family;
        size_t index;
        const char* picture;
    };
    const std::vector<Case> cases = {
        {"iMac", 0, "mac_system-normal"},
        {"MacBook Pro", 1, "macbook_system-normal"},
        {"MacBook Air", 2, "macbook_system-normal"},
        {"Mac mini", 3, "mac_system-normal"},
        {"Mac Pro", 4, "mac_system-normal"},
        {"MacBook", 5, "macbook_system-normal"},
        {"Mac Studio", 6, "mac_system-normal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        const OVMacDevice* family = families.at(c.index).get();
        // Kind 5 ignores the name it is given: two different names must lead to the same picture
        // for one family.
        EXPECT_EQ(OVHeadphoneCollectionItem::picturesFor("system speakers", 5, family).normal, c.picture);
        EXPECT_EQ(OVHeadphoneCollectionItem::picturesFor("built-in speakers", 5, family).normal, c.picture)
            << "the kind decides, whatever the list calls it";
    }
    // Any other kind is pictured by its name plus "-normal" or "-selected", with the family left
    // out: kind 2 on the first family still gives the earphones.
    const auto other = OVHeadphoneCollectionItem::picturesFor("in-canal earphones", 2, families.at(0).get());
    EXPECT_EQ(other.normal, "in-canal earphones-normal");
    EXPECT_EQ(other.selected, "in-canal earphones-selected");
    // Without a known family, kind 5 falls back to the portable's picture.
    EXPECT_EQ(OVHeadphoneCollectionItem::picturesFor("system speakers", 5, nullptr).selected,
              "macbook_system-selected");
}

} // namespace
