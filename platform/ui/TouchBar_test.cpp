/*
 * Tests how a Touch Bar gets its items from a delegate and from template items. Provider builds
 * items on request and counts the requests, which lets the tests tell a fresh request from a
 * reused item. One test walks a default identifier list through creation, lookup, reuse and a
 * pop-over's open and closed states. The other gives the bar a ready-made item and expects the
 * delegate to be left alone.
 */
#include "platform/ui/TouchBar.h"

#include "platform/ui/Button.h"
#include "platform/ui/PopoverTouchBarItem.h"
#include "platform/ui/TouchBarDelegate.h"
#include "platform/ui/TouchBarItem.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

// Makes a custom item per identifier it knows, a pop-over item with a bar of its own, and counts what it made.
class Provider : public TouchBarDelegate {
public:
    std::shared_ptr<TouchBarItem> touchBarMakeItemForIdentifier(TouchBar&, const std::string& identifier) override {
        // Counted before the identifier is looked at, so a request that ends in nullptr counts
        // too.
        ++made;
        if (identifier == "icon" || identifier == "volume") {
            auto item = std::make_shared<TouchBarItem>(identifier);
            auto button = Button::buttonWithTitle(identifier, nullptr, {});
            button->setBezelColor(Color::rgb(70.0 / 256, 72.0 / 256, 76.0 / 256));
            item->setView(button);
            if (identifier == "volume") {
                item->setVisibilityPriority(TouchBarItem::kVisibilityPriorityHigh);
            }
            return item;
        }
        if (identifier == "effects") {
            auto item = std::make_shared<PopoverTouchBarItem>(identifier);
            item->setCollapsedRepresentationLabel("Effects");
            item->setShowsCloseButton(true);
            auto bar = std::make_shared<TouchBar>();
            // The inner bar shares this provider, so asking it for its items raises the same
            // counter.
            bar->setDelegate(this);
            bar->setDefaultItemIdentifiers({"icon"});
            item->setPopoverTouchBar(bar);
            return item;
        }
        return nullptr;
    }
    int made = 0;
};

TEST(TouchBarTest, MakesItemsOncePerIdentifierInTheDefaultOrder) {
    Provider provider;
    TouchBar bar;
    bar.setDelegate(&provider);
    bar.setDefaultItemIdentifiers({"icon", TouchBar::kFlexibleSpace, "volume", "unknown", "effects"});
    bar.setPrincipalItemIdentifier("volume");
    auto items = bar.items();
    // Five identifiers give three items: the flexible space yields none, and "unknown" gets
    // nullptr from the provider.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->identifier(), "icon");
    EXPECT_EQ(items[1]->visibilityPriority(), TouchBarItem::kVisibilityPriorityHigh);
    EXPECT_EQ(bar.itemForIdentifier(bar.principalItemIdentifier()), items[1]);
    auto* button = dynamic_cast<Button*>(items[0]->view().get());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->bezelColor(), Color::rgb(70.0 / 256, 72.0 / 256, 76.0 / 256));
    bar.items();
    // The four requests are icon, volume, unknown and effects. This check must stay ahead of the
    // popover bar's items() below, which requests "icon" through the same provider.
    EXPECT_EQ(provider.made, 4); // asked once per identifier, the unknown one included
    EXPECT_FALSE(bar.isVisible());

    auto effects = std::dynamic_pointer_cast<PopoverTouchBarItem>(items[2]);
    ASSERT_TRUE(effects);
    EXPECT_TRUE(effects->showsCloseButton());
    EXPECT_EQ(effects->popoverTouchBar()->items().size(), 1u);
    effects->showPopover();
    EXPECT_TRUE(effects->isPopoverShown());
    effects->dismissPopover();
    EXPECT_FALSE(effects->isPopoverShown());
}

TEST(TouchBarTest, TemplateItemsWinOverTheDelegate) {
    Provider provider;
    TouchBar bar;
    bar.setDelegate(&provider);
    auto fixed = std::make_shared<TouchBarItem>("icon");
    bar.setTemplateItems({fixed});
    // Compares pointers, so an equal-looking item made by the provider would not pass.
    EXPECT_EQ(bar.itemForIdentifier("icon"), fixed);
    EXPECT_EQ(provider.made, 0);
}

} // namespace
} // namespace ui
