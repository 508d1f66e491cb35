/*
 * Checks status items in two settings: bars that keep their items as models and are driven by
 * direct calls, and bars on a private session bus where a fake watcher and host play the tray. Bus
 * traffic arrives later than the call that causes it, so the tray tests wait for a condition
 * before they judge the result. Opening a menu holds the caller until tracking ends, so work to be
 * done while it is open is queued beforehand in the event-tracking mode. Expected places rest on a
 * screen of 1920 by 1080 with y pointing up, whereas tray clicks count pixels down from the top.
 */
#include "platform/ui/StatusItem.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/ui/CairoCanvas.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuTracker.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/StatusBarButton.h"
#include "platform/ui/StatusNotifierItem.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/FakeStatusNotifierHost.h"
#include "platform/ui/testsupport/FakeStatusNotifierWatcher.h"
#include "platform/ui/testsupport/UiTest.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace ui {
namespace {

using test::FakeBusPeer;
using test::FakeStatusNotifierHost;
using test::FakeStatusNotifierWatcher;

class StatusItemTest : public test::UiTest {};

// A picture of one colour, for reading the tray's pixels.
std::shared_ptr<Image> filled(Size size, Color color) {
    CairoCanvas canvas(size);
    GraphicsContext context(canvas);
    context.setFillColor(color);
    context.fillRect(Rect(0, 0, size.width, size.height), CompositingOperation::Copy);
    return canvas.makeImage();
}

// A view that paints itself one colour (a badge).
class Swatch : public View {
public:
    Swatch(Rect frame, Color color) : View(frame), color_(color) {}
    void drawRect(const Rect&) override {
        auto* context = GraphicsContext::current();
        context->setFillColor(color_);
        context->fillRect(bounds(), CompositingOperation::SourceOver);
    }

private:
    Color color_;
};

// The pixel (x, y) of a tray pixmap as ARGB bytes.
std::array<uint8_t, 4> pixelOf(const StatusNotifierItem::Pixmap& p, int x, int y) {
    // Rows follow each other without padding, four bytes to a pixel: in a pixmap 22 wide, (2, 2)
    // starts at (2 * 22 + 2) * 4 = 184. The coordinates aren't checked, so callers first make sure
    // of the pixmap's size.
    size_t at = (static_cast<size_t>(y) * p.width + x) * 4;
    return {p.argb[at], p.argb[at + 1], p.argb[at + 2], p.argb[at + 3]};
}

TEST_F(StatusItemTest, ItemsLineUpFromTheRightAndTheirButtonsAct) {
    StatusBar bar;
    auto first = bar.statusItemWithLength(StatusBar::kVariableLength);
    first->button()->setImage(Image::blank({30, 16}));
    auto second = bar.statusItemWithLength(40);
    EXPECT_FALSE(first->isInTray());
    // The picture's 30 points plus the 8 that a variable-length button adds; with the second
    // item's 40 that makes the window 78 wide.
    EXPECT_EQ(first->width(), 38);
    Rect window = bar.window().frame();
    EXPECT_EQ(window.width(), 78);
    EXPECT_EQ(window.maxX(), 1920);
    EXPECT_EQ(window.minY(), 1048); // in the top panel, above the visible frame
    // Each button fills a container of its own, so views can be laid over it.
    EXPECT_EQ(first->button()->superview(), first->buttonContainer());
    EXPECT_EQ(first->buttonContainer()->superview(), bar.window().contentView().get());
    // The item added first keeps the right end and the later one goes to its left, so the first
    // starts at x 40, just past the second's width.
    EXPECT_EQ(first->button()->convertRectToView(first->button()->bounds(), nullptr),
              Rect(40, 0, 38, StatusBar::kThickness));
    EXPECT_EQ(second->button()->convertRectToView(second->button()->bounds(), nullptr),
              Rect(0, 0, 40, StatusBar::kThickness));

    int clicks = 0;
    first->button()->setAction(Action::block("togglePopover:", [&](ActionTarget*) { ++clicks; }));
    first->button()->performClick(nullptr);
    EXPECT_EQ(clicks, 1);
    second->setVisible(false);
    // A hidden item gives up its place but stays in the bar's list until it is removed.
    EXPECT_EQ(bar.window().frame().width(), 38);
    bar.removeStatusItem(second);
    EXPECT_EQ(bar.items().size(), 1u);
}

// WCAG's contrast of two opaque sRGB colours (0xRRGGBB), from 1 to 21.
double contrast(uint32_t a, uint32_t b) {
    // Each channel is made linear before weighting, because sRGB values don't grow in proportion
    // to light. The three weights add up to 1, so white has luminance 1 and black 0.
    auto luminance = [](uint32_t rgb) {
        auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(((rgb >> 16) & 0xff) / 255.0) + 0.7152 * linear(((rgb >> 8) & 0xff) / 255.0) +
               0.0722 * linear((rgb & 0xff) / 255.0);
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Dividing the lighter by the darker makes the order of the arguments irrelevant. White
    // against black gives 1.05 / 0.05 = 21, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(StatusItemTest, TheTrayIconStandsOutOnLightAndDarkPanels) {
    StatusBar bar;
    auto item = bar.statusItemWithLength(StatusBar::kSquareLength);
    auto glyph = filled({16, 16}, Color::black());
    glyph->setTemplate(true); // drawn in the label colour: white
    struct Look {
        const char* name;
        std::shared_ptr<Image> image;
    };
    // The two looks need opposite help: the white one is hard to see on light panels and the black
    // one on dark panels, so each relies on its rim at one end of the range.
    for (const Look& look : {Look{"template", glyph}, Look{"black", filled({16, 16}, Color::black())}}) {
        item->button()->setImage(look.image);
        for (int pixels : StatusBar::kTrayIconSizes) {
            const std::vector<uint8_t> argb = bar.renderItem(*item, pixels);
            // Four bytes for each pixel, so 1936 for the 22-pixel icon; the loop below relies on
            // whole groups of four.
            ASSERT_EQ(argb.size(), static_cast<size_t>(pixels * pixels * 4));
            for (uint32_t panel : {0xffffffu, 0xf6f5f4u, 0x808080u, 0x2b2b2bu, 0x000000u}) {
                // The icon laid over the panel, as the tray shows it; WCAG's 3:1 for graphics.
                int standing = 0;
                for (size_t i = 0; i < argb.size(); i += 4) {
                    const double a = argb[i] / 255.0;
                    uint32_t shown = 0;
                    for (int c = 0; c < 3; ++c) {
                        const double under = (panel >> (16 - 8 * c)) & 0xff;
                        // The colours aren't premultiplied, so alpha is applied here. White at
                        // alpha 128 over a channel of 0x2b (43) gives 255 * 0.502 + 43 * 0.498,
                        // rounded to 149.
                        shown = shown << 8 | static_cast<uint32_t>(std::lround(argb[i + 1 + c] * a + under * (1 - a)));
                    }
                    standing += contrast(shown, panel) >= 3.0 ? 1 : 0;
                }
                // The demand grows with the side rather than the area, as the length of a rim
                // does: 44 of 484 pixels at the small size, 88 of 1936 at the large one.
                EXPECT_GE(standing, 2 * pixels) << look.name << " at " << pixels << " px on " << std::hex << panel;
            }
        }
    }
}

TEST_F(StatusItemTest, AMenuOpensUnderTheButton) {
    StatusBar bar;
    auto item = bar.statusItemWithLength(StatusBar::kSquareLength);
    auto menu = std::make_shared<Menu>();
    menu->addItemWithTitle("Quit", Action::block("terminate:", [](ActionTarget*) {}));
    item->setMenu(menu);
    Rect shown;
    // Queued before the click because performClick doesn't return while the menu is open. The
    // tracking mode makes the block run during that time, when the menu has a window to measure
    // and the button is still highlighted.
    fnd::RunLoop::main().perform(
        [&] {
            shown = menu->window()->frame();
            EXPECT_TRUE(item->button()->isHighlighted());
            // Ends the tracking, which lets the performClick below return; nothing else in this
            // test closes the menu.
            menu->cancelTracking();
        },
        {fnd::kEventTrackingRunLoopMode});
    item->button()->performClick(nullptr);
    Rect button = item->button()->convertRectToScreen(item->button()->bounds());
    // With y pointing up, the menu's top edge lies one point below the button's bottom edge.
    EXPECT_EQ(shown.maxY(), button.minY() - 1);
    EXPECT_FALSE(item->button()->isHighlighted());
}

TEST_F(StatusItemTest, ATrayClickWithoutAPlaceOpensAtThePointer) {
    StatusBar bar;
    auto item = bar.statusItemWithLength(StatusBar::kSquareLength);
    std::optional<Rect> clickedAt;
    item->button()->setAction(Action::block("togglePopover:", [&](ActionTarget*) {
        clickedAt = item->button()->convertRectToScreen(item->button()->bounds());
    }));
    // The window covers the screen from its origin, so (700, 500) in the window is also the
    // pointer's place on the screen.
    auto somewhere = std::make_shared<Window>(Rect(0, 0, 1920, 1080), Window::kBorderless);
    headless().moveMouse(*somewhere, {700, 500});
    struct Case {
        int x, y;
        double midX, midY;
    };
    // The first case is a real place, and 12 pixels down becomes 1080 - 12 = 1068. The others fall
    // back to the pointer: (0, 0) stands for no place, -40 lies left of the screen and 5000 below
    // it.
    for (Case c :
         {Case{300, 12, 300, 1068}, Case{0, 0, 700, 500}, Case{-40, 12, 700, 500}, Case{300, 5000, 700, 500}}) {
        // Cleared so that a click that does nothing can't pass on the rectangle left by the case
        // before.
        clickedAt.reset();
        item->trayClicked(c.x, c.y);
        ASSERT_TRUE(clickedAt) << c.x << "," << c.y;
        EXPECT_DOUBLE_EQ(clickedAt->midX(), c.midX) << c.x << "," << c.y;
        EXPECT_DOUBLE_EQ(clickedAt->midY(), c.midY) << c.x << "," << c.y;
    }
}

// An item in a tray of the test's own: a private session bus with a watcher and a host.
class StatusItemTrayTest : public StatusItemTest {
protected:
    void SetUp() override {
        StatusItemTest::SetUp();
        // A skip during SetUp also keeps the test's body from running, so the tests use the
        // session's address without checking it.
        if (!session.start()) {
            GTEST_SKIP() << "dbus-daemon is not available (install the dbus package) to run a private session bus";
        }
    }
    // A tray and an item in it; the item's bus name.
    std::string itemInTray(StatusBar& bar, std::shared_ptr<StatusItem>& item) {
        // Made only when missing, so a test can call this again for another item in the same tray.
        if (!watcher) {
            watcher = std::make_unique<FakeStatusNotifierWatcher>(session.address());
        }
        if (!host) {
            host = std::make_unique<FakeStatusNotifierHost>(session.address());
        }
        item = bar.statusItemWithLength(StatusBar::kSquareLength);
        // Registration travels over the bus, so the name can be read only after the item reports
        // that it is shown. The new item's name is taken from the end of the watcher's list; an
        // empty string means none registered.
        EXPECT_TRUE(FakeBusPeer::waitFor([&] { return item->isInTray(); }));
        auto items = watcher->registeredItems();
        return items.empty() ? std::string() : items.back();
    }
    std::vector<StatusNotifierItem::Pixmap> iconAfterDisplay(const std::string& service) {
        // The bar sends icons as part of a display cycle, so one has to run before the host reads
        // them.
        app().displayIfNeeded();
        return host->iconPixmaps(service);
    }

    // Declared before the watcher and the host so that it is destroyed after them, since both are
    // connected to this bus.
    fnd::test::PrivateSessionBus session;
    std::unique_ptr<FakeStatusNotifierWatcher> watcher;
    std::unique_ptr<FakeStatusNotifierHost> host;
};

TEST_F(StatusItemTrayTest, AppearsInTheTrayAndTakesClicksWhereTheTraySays) {
    StatusBar bar(true, session.address());
    std::shared_ptr<StatusItem> item;
    std::string service = itemInTray(bar, item);
    // Finding the text at position 0 makes this a test of the prefix; the rest of the name is left
    // open.
    ASSERT_EQ(service.rfind("org.kde.StatusNotifierItem-", 0), 0u);
    EXPECT_EQ(host->stringProperty(service, "Status"), "Active");
    std::optional<Rect> clickedAt;
    item->button()->setAction(Action::block("togglePopover:", [&](ActionTarget*) {
        clickedAt = item->button()->convertRectToScreen(item->button()->bounds());
    }));

    // A click in the tray, 300 pixels from the left and 12 from the top of the screen.
    host->activate(service, 300, 12);
    ASSERT_TRUE(FakeBusPeer::waitFor([&] { return clickedAt.has_value(); }));
    EXPECT_DOUBLE_EQ(clickedAt->midX(), 300);
    EXPECT_DOUBLE_EQ(clickedAt->midY(), 1080 - 12);
    clickedAt.reset();
    // A request for the context menu also clicks the button. With (0, 0) there is no place to
    // compare, so only the click itself is checked.
    host->contextMenu(service, 0, 0);
    ASSERT_TRUE(FakeBusPeer::waitFor([&] { return clickedAt.has_value(); }));

    // The tray goes away: the item is out of it, and comes back when a tray does.
    watcher.reset();
    ASSERT_TRUE(FakeBusPeer::waitFor([&] { return !item->isInTray(); }));
    // The bar and the item are the same as before; only the watcher is new, so the item has to
    // register again without any call from here.
    watcher = std::make_unique<FakeStatusNotifierWatcher>(session.address());
    ASSERT_TRUE(FakeBusPeer::waitFor([&] { return item->isInTray(); })); // the tray registers with it again
}

TEST_F(StatusItemTrayTest, TheIconIsTheButtonsAreaWithWhatLiesOverIt) {
    StatusBar bar(true, session.address());
    std::shared_ptr<StatusItem> item;
    std::string service = itemInTray(bar, item);
    item->button()->setImage(filled({16, 16}, Color::red()));
    item->button()->setAlternateImage(filled({16, 16}, Color::green()));

    auto icon = iconAfterDisplay(service);
    ASSERT_EQ(icon.size(), 2u);
    for (size_t i = 0; i < icon.size(); ++i) {
        int size = StatusBar::kTrayIconSizes[i];
        EXPECT_EQ(icon[i].width, size);
        EXPECT_EQ(icon[i].height, size);
        ASSERT_EQ(icon[i].argb.size(), static_cast<size_t>(size * size * 4));
        // The 16-point picture in the middle of the 24-point button; the corners stay clear.
        EXPECT_EQ(pixelOf(icon[i], size / 2, size / 2), (std::array<uint8_t, 4>{255, 255, 0, 0}));
        EXPECT_EQ(pixelOf(icon[i], 0, 0)[0], 0);
    }

    // Nothing changed: the tray hears of no new icon.
    int signals = host->newIconCount();
    // Forces a redraw that gives the same picture, which shows that the signal depends on the
    // icon's content and not on the drawing.
    item->button()->setNeedsDisplay(true);
    iconAfterDisplay(service);
    EXPECT_EQ(host->newIconCount(), signals);

    // A badge laid over the button, beside its container, shows in the tray.
    auto badge = std::make_shared<Swatch>(Rect(0, 12, 12, 12), Color::blue());
    View* container = item->button()->superview();
    container->superview()->addSubview(badge);
    // The badge is the container's sibling, so its origin is in the content view's coordinates. 12
    // points up puts it over the upper left quarter of the item.
    badge->setFrameOrigin({container->frame().minX(), container->frame().minY() + 12});
    icon = iconAfterDisplay(service);
    // 24 points shrink to 22 pixels, so the 12-point badge covers pixels 0 to 10 in each
    // direction: (2, 2) is blue, and (11, 11), just past its corner, still shows the red picture.
    EXPECT_EQ(pixelOf(icon[0], 2, 2), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixelOf(icon[0], 11, 11), (std::array<uint8_t, 4>{255, 255, 0, 0}));
    EXPECT_GT(host->newIconCount(), signals);
    badge->removeFromSuperview();

    // While highlighted (its menu open) the alternate picture shows.
    item->button()->setHighlighted(true);
    icon = iconAfterDisplay(service);
    // In the 44-pixel icon, (22, 22) is the middle, well inside the 16-point picture.
    EXPECT_EQ(pixelOf(icon[1], 22, 22), (std::array<uint8_t, 4>{255, 0, 255, 0}));
    item->button()->setHighlighted(false);
    icon = iconAfterDisplay(service);
    EXPECT_EQ(pixelOf(icon[1], 22, 22), (std::array<uint8_t, 4>{255, 255, 0, 0}));
}

TEST_F(StatusItemTrayTest, AClickWhileItsMenuIsOpenClosesItAndOpensNoOther) {
    StatusBar bar(true, session.address());
    std::shared_ptr<StatusItem> item;
    std::string service = itemInTray(bar, item);
    auto menu = std::make_shared<Menu>();
    menu->addItemWithTitle("Quit", Action::block("terminate:", [](ActionTarget*) {}));
    item->setMenu(menu);
    int opened = 0;
    auto begin = fnd::NotificationCenter::defaultCenter().addObserver(
        Menu::kDidBeginTrackingNotification, nullptr, nullptr, [&](const fnd::NotificationCenter::Notification&) {
            ++opened;
            // The tray's second click arrives while the menu tracks.
            host->activate(service, 300, 12);
        });
    bool wasActive = true;
    // Runs in the tracking mode, so it samples the state while the menu is open and not after it
    // has closed.
    fnd::RunLoop::main().perform([&] { wasActive = app().isActive(); }, {fnd::kEventTrackingRunLoopMode});
    ASSERT_FALSE(app().isActive());
    host->activate(service, 300, 12);
    // Both parts are needed: there is no tracker before the menu opens either, and the count alone
    // is reached while the menu is still open.
    ASSERT_TRUE(FakeBusPeer::waitFor([&] { return opened > 0 && !MenuTracker::current(); }));
    // A round trip lets anything still under way arrive.
    host->stringProperty(service, "Status");
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(MenuTracker::current());
    // Opened from the tray, the menu made the application active.
    EXPECT_TRUE(wasActive);
}

TEST_F(StatusItemTrayTest, TheTrayMenuListsTheEntriesAndRunsTheClickedOne) {
    StatusBar bar(true, session.address());
    std::shared_ptr<StatusItem> item;
    std::string service = itemInTray(bar, item);
    std::vector<std::string> ran;
    // The title is copied into the action, because the parameter is gone by the time the tray's
    // click runs it.
    auto entry = [&](std::string title) { return TrayMenuEntry{title, [&ran, title] { ran.push_back(title); }}; };
    item->setTrayMenuEntries({entry("Open Orvo 3D"), entry("Effects Off"), entry("Quit_now")});
    EXPECT_FALSE(host->boolProperty(service, "ItemIsMenu")); // a click still activates
    EXPECT_EQ(host->menuPath(service), StatusNotifierItem::kMenuPath);
    auto entries = host->menuEntries(service);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].label, "Open Orvo 3D");
    EXPECT_EQ(entries[2].label, "Quit__now"); // not an access key
    EXPECT_TRUE(entries[1].enabled && entries[1].visible);
    // Here 0 is the root of the menu, and false says that the layout already read needs no
    // refresh.
    EXPECT_EQ(host->aboutToShow(service, 0), std::optional<bool>(false));

    host->clickMenuEntry(service, entries[1].id);
    // Actions run from the run loop, so the click's effect has to be waited for.
    ASSERT_TRUE(FakeBusPeer::waitFor([&] { return !ran.empty(); }));
    EXPECT_EQ(ran, std::vector<std::string>{"Effects Off"});

    // New entries: the tray is told, and a click on an entry it read before reaches nothing.
    int updates = host->layoutUpdatedCount();
    item->setTrayMenuEntries({entry("Open Orvo 3D"), entry("Effects On"), entry("Quit")});
    ASSERT_TRUE(FakeBusPeer::waitFor([&] { return host->layoutUpdatedCount() > updates; }));
    // The list in entries is still the first reading, so this id belongs to a replaced entry. If
    // ids were reused by position, the click would run "Effects On" and the count below would be
    // 2.
    host->clickMenuEntry(service, entries[1].id);
    EXPECT_EQ(host->aboutToShow(service, entries[1].id), std::nullopt);
    EXPECT_EQ(ran.size(), 1u);
    // Read again to get the ids of the new entries; only these reach an action.
    entries = host->menuEntries(service);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].label, "Effects On");
    host->clickMenuEntry(service, entries[1].id);
    ASSERT_TRUE(FakeBusPeer::waitFor([&] { return ran.size() > 1; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"Effects Off", "Effects On"}));
}

TEST_F(StatusItemTrayTest, LeavingTheTaskBarWaitsForATrayThatShowsTheItem) {
    using Policy = Application::ActivationPolicy;
    StatusBar bar(true, session.address());
    // Added directly rather than through itemInTray, which would bring up watcher and host
    // together; this test needs to look at the state between the two.
    auto item = bar.statusItemWithLength(StatusBar::kSquareLength);
    app().setActivationPolicy(Policy::Accessory);
    // The policy asked for changes at once, while the applied one stays behind until the item can
    // be seen in a tray.
    EXPECT_EQ(app().activationPolicy(), Policy::Accessory);
    EXPECT_EQ(app().appliedActivationPolicy(), Policy::Regular); // no watcher: the task bar is the way back

    watcher = std::make_unique<FakeStatusNotifierWatcher>(session.address());
    // Waiting for the registration makes the next check meaningful: the item is known to the
    // watcher, and still the policy doesn't change.
    ASSERT_TRUE(FakeBusPeer::waitFor([&] { return watcher->registeredItems().size() == 1; }));
    EXPECT_EQ(app().appliedActivationPolicy(), Policy::Regular); // a watcher but no tray shows items

    host = std::make_unique<FakeStatusNotifierHost>(session.address());
    ASSERT_TRUE(FakeBusPeer::waitFor([&] { return app().appliedActivationPolicy() == Policy::Accessory; }));
    EXPECT_TRUE(app().isStatusItemShownInTray());

    // The watcher stays and only the host goes, which is enough to bring the application back to
    // the task bar although Accessory is still the policy asked for.
    host.reset();
    ASSERT_TRUE(FakeBusPeer::waitFor([&] { return app().appliedActivationPolicy() == Policy::Regular; }));
    app().setActivationPolicy(Policy::Regular);
    EXPECT_EQ(app().appliedActivationPolicy(), Policy::Regular);
}

} // namespace
} // namespace ui
