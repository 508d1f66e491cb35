/*
 * Checks the import row from three sides: the order of events on a click, the pixels of a drawn
 * row, and the button's layout arithmetic. The click test replaces the real import with a function
 * that writes to a shared list, to which the fake delegate also writes, so one comparison proves
 * both the calls and their order. The drawing test reads colours back from a window's canvas,
 * while the layout test needs no window.
 */
#include "app/eqpanels/OVImportPresetsTableCellView.h"

#include "app/eqpanels/OVImportButton.h"

#include "app/settings/OVDefaults.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/CairoCanvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

class Revealer : public OVImportPresetsDelegate {
public:
    explicit Revealer(std::vector<std::string>& heard) : heard_(heard) {}
    void showImportedPresets() override { heard_.push_back("show imported"); }

private:
    // A reference to the test's own list, which therefore has to outlive the Revealer.
    std::vector<std::string>& heard_;
};

class OVImportPresetsTableCellViewTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Drops the program's name and its directory: "/build/bin/tests" gives
        // "/build/share/orvo3d".
        const std::string bundle =
            fnd::Paths::deletingLastComponent(fnd::Paths::deletingLastComponent(fnd::Process::executablePath())) +
            "/share/orvo3d";
        // Without that directory the environment is left as it was, so a bundle directory set from
        // outside still counts.
        if (fnd::FileSystem::isDirectory(bundle)) {
            setenv(fnd::Bundle::kBundleDirEnvironmentKey, bundle.c_str(), 1);
        }
    }

    int64_t didShowImportPresets() {
        // Falls back to 1 when the key is missing, so a fresh home reads as not yet imported.
        return OVDefaults::sharedDefaults()->integerForKey(OVDefaults::kDidShowImportPresets, 1);
    }

    // A member of the fixture, so each test gets a new one and no test sees the key another has
    // written.
    fnd::test::TemporaryHome home_{"orvo-import-row"};
};

TEST_F(OVImportPresetsTableCellViewTest, AClickImportsMarksTheImportDoneShowsActiveAndHandsOver) {
    auto cell = OVImportPresetsTableCellView::makeCell();
    std::vector<std::string> heard;
    cell->importEarlierEditionPresets = [&] {
        // Records the key's value at the moment of the import; "key 1" in the list shows that the
        // key is cleared only afterwards.
        heard.push_back("import, key " + std::to_string(didShowImportPresets()));
    };
    auto revealer = std::make_shared<Revealer>(heard);
    cell->setDelegate(revealer);
    ASSERT_EQ(didShowImportPresets(), 1);

    // Clicks the button instead of calling importPreset(), so the target and action set in
    // makeCell() are tested as well.
    cell->cellButton()->performClick(nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"import, key 1", "show imported"}));
    EXPECT_EQ(didShowImportPresets(), 0);
    EXPECT_EQ(cell->state(), OVRowViewState::ovRowViewStateActive);

    // A delegate that went is skipped; the import still counts as done.
    revealer.reset();
    heard.clear();
    // Put back to 1, so that the 0 expected below can only come from the second click.
    fnd::UserDefaults::standardUserDefaults()->setInteger(OVDefaults::kDidShowImportPresets, 1);
    cell->setState(OVRowViewState::ovRowViewStateNormal);
    cell->cellButton()->performClick(nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"import, key 1"}));
    EXPECT_EQ(didShowImportPresets(), 0);
}

TEST_F(OVImportPresetsTableCellViewTest, TheWholeRowIsPaintedNotOnlyItsRoundedButton) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 300, 28), ui::Window::kBorderless);
    // Red makes unpainted spots stand out: its red component is 1, the row's is 30 / 256, about
    // 0.12.
    window->setBackgroundColor(ui::Color::red());
    auto cell = OVImportPresetsTableCellView::makeCell();
    // With radius 4 the corner's arc is centred on (4, 4). The point (0.5, 0.5) lies about 4.95
    // from there, outside the button's clip, so only the row's own fill can colour it.
    cell->cellButton()->cornerRadius = 4;
    window->contentView()->addSubview(cell);
    window->makeKeyAndOrderFront();
    window->displayIfNeeded();
    const ui::Color row = OVImportPresetsTableCellView::rowColor();
    // The button's rounded corner leaves the very corner to the row.
    for (ui::Point p : {ui::Point{0.5, 0.5}, ui::Point{150, 14}, ui::Point{299.5, 27.5}}) {
        SCOPED_TRACE(p.x);
        const ui::Color seen = window->backingCanvas().colorAtPoint(p);
        // A tolerance of 0.01 is about two and a half steps of an 8-bit channel, which leaves room
        // for rounding but not for the red background.
        EXPECT_NEAR(seen.redComponent(), row.redComponent(), 0.01);
        EXPECT_NEAR(seen.greenComponent(), row.greenComponent(), 0.01);
        EXPECT_NEAR(seen.blueComponent(), row.blueComponent(), 0.01);
    }
}

TEST_F(OVImportPresetsTableCellViewTest, TheButtonPlacesImageAndTitleByItsMargin) {
    auto button = std::make_shared<OVImportButton>(ui::Rect(0, 0, 200, 28));
    EXPECT_EQ(button->offset, 8.0);
    // Equal to the fixed leftward shift of the title, so without an image the two cancel out and
    // the title starts at exactly 0.
    button->offset = 10;
    auto image = ui::Image::named("ImportPresets");
    ASSERT_TRUE(image);
    const ui::Size is = image->size();
    ui::TextAttributes attributes;
    attributes.font = ui::Font::systemFont(13);
    const ui::AttributedString title("Orvo 2 Presets", attributes);
    const ui::Size ts = title.size();
    // Centred, then moved by 3: a title 16 high gets (28 - 16) / 2 - 3 = 3.
    const double titleY = (28 - ts.height) * 0.5 - 3;

    // Without an image the title starts at the margin, 10 points further left, and spans all but both margins.
    button->setAttributedTitle(title);
    OVImportButton::Layout places = button->layout();
    EXPECT_FALSE(places.imageRect);
    EXPECT_EQ(places.titleRect, ui::Rect(0, titleY, 180, ts.height));

    // With one: the image at the margin, the title after it and two more margins.
    button->setImage(image);
    places = button->layout();
    ASSERT_TRUE(places.imageRect);
    EXPECT_EQ(*places.imageRect, ui::Rect(10, (28 - is.height) * 0.5, is.width, is.height));
    // The shift moves the title but does not widen it. For an image 16 wide, x is 36 and the width
    // 154, so the title's box ends at 190, 10 before the button's edge.
    EXPECT_EQ(places.titleRect, ui::Rect(is.width + 30 - 10, titleY, 200 - is.width - 30, ts.height));

    // An image without a title is centred.
    button->setAttributedTitle(ui::AttributedString());
    places = button->layout();
    ASSERT_TRUE(places.imageRect);
    EXPECT_DOUBLE_EQ(places.imageRect->origin.x, std::fabs((200 - is.width) * 0.5));
}

} // namespace
