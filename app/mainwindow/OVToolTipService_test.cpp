/*
 * Checks the tool-tip service through what a view ends up showing and through what the service
 * reports afterwards. A small builder makes the tips, and each test uses its own service object
 * instead of the shared one, so no registration leaks from test to test. The tests cover how the
 * text is put together, replacement under one identifier, tips that lack an identifier or an
 * element, and how the pointer's enter and exit calls move the shown identifier.
 */
#include "app/mainwindow/OVToolTipService.h"

#include "platform/ui/TrackingArea.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The tip refers to the view without keeping it alive, so a test has to hold the view for as long
// as it wants to read the text from it. Left-out hot-key arguments stay unset, which is not the
// same as an empty text or list.
std::shared_ptr<OVToolTip> makeTip(const std::string& identifier, const std::shared_ptr<ui::View>& view,
                                   std::optional<std::string> description,
                                   std::optional<std::string> hotKeyString = std::nullopt,
                                   std::optional<std::vector<std::string>> hotKeys = std::nullopt) {
    auto tip = std::make_shared<OVToolTip>();
    tip->identifier = identifier;
    tip->viewElement = view;
    tip->tipDescription = std::move(description);
    tip->hotKeyString = std::move(hotKeyString);
    tip->hotKeys = std::move(hotKeys);
    return tip;
}

TEST(OVToolTipServiceTest, TheElementShowsDescriptionAndHotKeysAsTheTipAsks) {
    struct Case {
        std::optional<std::string> description;
        std::optional<std::string> hotKeyString;
        std::optional<std::vector<std::string>> hotKeys;
        std::string text;
    };
    using Keys = std::vector<std::string>;
    const std::vector<Case> cases = {
        {"Mute", std::nullopt, std::nullopt, "Mute"},
        {"Mute", std::nullopt, Keys{"⌘M"}, "Mute"}, // hot keys without their text are not shown
        {"Mute", "Shortcut: %@", Keys{"⌘M"}, "Mute\nShortcut: Ctrl+M"},
        {"Volume", "%@ / %@", Keys{"⌘↑", "⌘↓"}, "Volume\nCtrl+↑ / Ctrl+↓"},
        {"EQ", "On or off: ⌃⌥E", std::nullopt, "EQ\nOn or off: Ctrl+Alt+E"}, // formatted in before it came
        {"", "Press %@", Keys{"Space"}, "Press Space"},
        {std::nullopt, "Press %@", Keys{"Space"}, "Press Space"},
        {"Volume", "%@ / %@", Keys{"⌘↑"}, "Volume\nCtrl+↑ / "}, // a missing hot key leaves no placeholder behind
        {"Play", "Press %@", std::nullopt, "Play\nPress "},
        {"Play", "Press Space", Keys{"X"}, "Play\nPress Space"},
        {std::nullopt, std::nullopt, std::nullopt, ""},
    };
    // One service serves all the cases under the identifier "tip", so from the second case on each
    // registration also replaces a tip whose view went away with the previous loop step.
    OVToolTipService service;
    for (const Case& c : cases) {
        auto view = std::make_shared<ui::View>();
        service.registerToolTip(makeTip("tip", view, c.description, c.hotKeyString, c.hotKeys));
        EXPECT_EQ(view->toolTip(), c.text)
            << c.description.value_or("(none)") << " / " << c.hotKeyString.value_or("(none)");
    }
}

TEST(OVToolTipServiceTest, ARegistrationUnderTheSameIdentifierReplacesTheEarlierOneAndItsTrackingAreas) {
    OVToolTipService service;
    auto firstView = std::make_shared<ui::View>();
    auto first = makeTip("volume", firstView, "Old");
    // Both areas sit on the same view with the same rectangle and differ in their owner alone, so
    // the owner must be what decides which one is removed.
    auto ownArea = std::make_shared<ui::TrackingArea>(ui::Rect{0, 0, 10, 10}, 0, first.get());
    auto otherArea = std::make_shared<ui::TrackingArea>(ui::Rect{0, 0, 10, 10}, 0, firstView.get());
    firstView->addTrackingArea(ownArea);
    firstView->addTrackingArea(otherArea);
    service.registerToolTip(first);
    EXPECT_EQ(firstView->trackingAreas().size(), 2u) << "registration installs no tracking area of its own";

    auto secondView = std::make_shared<ui::View>();
    auto second = makeTip("volume", secondView, "New");
    service.registerToolTip(second);

    EXPECT_EQ(service.registeredToolTip("volume"), second);
    ASSERT_EQ(firstView->trackingAreas().size(), 1u);
    EXPECT_EQ(firstView->trackingAreas()[0], otherArea) << "only the earlier tip's own area goes";
    EXPECT_EQ(secondView->toolTip(), "New");
    EXPECT_TRUE(secondView->trackingAreas().empty());

    // Registering the same tip again keeps its areas.
    auto secondArea = std::make_shared<ui::TrackingArea>(ui::Rect{0, 0, 10, 10}, 0, second.get());
    secondView->addTrackingArea(secondArea);
    service.registerToolTip(second);
    EXPECT_EQ(secondView->trackingAreas().size(), 1u);
}

TEST(OVToolTipServiceTest, TipsWithoutIdentifierOrElementAreHandledQuietly) {
    OVToolTipService service;
    auto view = std::make_shared<ui::View>();
    auto anonymous = makeTip("", view, "Text");
    // makeTip() always sets an identifier, and an empty string would still count as one; resetting
    // it makes the tip truly anonymous.
    anonymous->identifier.reset();
    service.registerToolTip(anonymous);
    EXPECT_EQ(view->toolTip(), "Text");

    // With no view there is nothing to give the text to, yet the tip has an identifier and so is
    // kept.
    auto orphan = makeTip("gone", nullptr, "Text");
    service.registerToolTip(orphan);
    EXPECT_EQ(service.registeredToolTip("gone"), orphan);
    service.registerToolTip(nullptr);
}

TEST(OVToolTipServiceTest, ThePointerShowsOnlyRegisteredTips) {
    OVToolTipService service;
    auto view = std::make_shared<ui::View>();
    service.registerToolTip(makeTip("mute", view, "Mute"));

    service.didMouseEnterWithIdentifier("unknown");
    EXPECT_FALSE(service.shownIdentifier());
    service.didMouseEnterWithIdentifier("mute");
    EXPECT_EQ(service.shownIdentifier(), "mute");
    // An exit that names another tip leaves the shown one in place; just the matching exit below
    // clears it.
    service.didMouseExitWithIdentifier("other");
    EXPECT_EQ(service.shownIdentifier(), "mute");
    service.didMouseExitWithIdentifier("mute");
    EXPECT_FALSE(service.shownIdentifier());
}

} // namespace
