/*
 * Drives the headphone search list through a real window with simulated clicks and mouse moves,
 * then checks both what the outline shows and what the equalizer stored. The fixture builds a
 * temporary home and a fixed set of models; each test prepares its settings and then calls
 * loadList, because the list takes its order and its current model when it loads. The tests cover
 * order, filtering, choosing, delegate lifetime, row height and the look of the cells. The drawing
 * checks read text colours and ticks after a recorded draw, since the cell sets them while
 * drawing.
 */
#include "app/eqpanels/OVAutoEQSearchList.h"

#include "app/eqpanels/OVAutoEQSearchListCellView.h"

#include "app/controls/OVSharedColors.h"
#include "app/controls/testsupport/RecordedDrawing.h"
#include "app/effects/OVAutoEqualizer.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/testsupport/ActionsTestHome.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;
using Kind = ui::RecordingCanvas::Operation::Kind;

// Counts the calls, so a test can tell one notification per choice from none or several.
class CountingDelegate : public OVAutoEqualizerDelegate {
public:
    void applyAutoEQ() override { ++applied; }
    int applied = 0;
};

// The search list in a window over a real settings store and audio system, with five models in the list's order.
class OVAutoEQSearchListTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        home_ = std::make_unique<effectstest::ActionsTestHome>();
        // The settings come from the home's empty bundle; fonts and pictures from the program's own beside the build,
        // so text is measured and drawn as in every other test of this process.
        const std::string bundle =
            fnd::Paths::deletingLastComponent(fnd::Paths::deletingLastComponent(fnd::Process::executablePath())) +
            "/share/orvo3d";
        // The bundle is looked for two levels above the program: /b/bin/test leads to
        // /b/share/orvo3d. Without that directory the environment stays as it is; with it, the
        // final 1 replaces a value that is already set.
        if (fnd::FileSystem::isDirectory(bundle)) {
            setenv(fnd::Bundle::kBundleDirEnvironmentKey, bundle.c_str(), 1);
        }
        // Set again for each test, so a test that installs its own models does not affect the next
        // one.
        OVEffectsEnvironment::setHeadphoneModels([] { return kModels; });
    }

    void TearDown() override {
        // The list and its window go before the home, whose audio system and settings they work
        // on.
        list_.reset();
        window_.reset();
        home_.reset();
        UiTest::TearDown();
    }

    OVAutoEqualizer& autoEqualizer() { return *home_->audioSystem().autoEQSetting(); }

    // Kept apart from SetUp so that a test can first choose the active headphone or replace the
    // models. The window is shown and drawn here, before a test asks for rows or sends mouse
    // events.
    void loadList() {
        list_ = std::make_shared<OVAutoEQSearchList>();
        list_->setDelegate(delegate_);
        window_ = std::make_shared<ui::Window>(ui::Rect(100, 100, 187, 400), ui::Window::kTitled);
        window_->contentView()->addSubview(list_->view());
        list_->view()->setFrame({0, 0, 187, 400});
        window_->makeKeyAndOrderFront();
        window_->displayIfNeeded();
    }

    ui::OutlineView& outline() { return *list_->headphoneList(); }

    // The null view asks for window coordinates, which the simulated mouse takes together with the
    // window.
    ui::Point rowCentre(int row) {
        const ui::Rect r = outline().rectOfRow(row);
        return outline().convertPointToView({r.midX(), r.midY()}, nullptr);
    }

    // The names the outline shows, row by row.
    Names shownRows() {
        Names rows;
        for (int row = 0; row < outline().numberOfRows(); ++row) {
            // The cast is unchecked: it relies on each item being a std::string, the placeholder
            // row included.
            rows.push_back(*std::static_pointer_cast<std::string>(outline().itemAtRow(row)));
        }
        return rows;
    }

    // Gives null when the row's view is of another class, so callers assert on it before use.
    OVAutoEQSearchListCellView* cellAt(int row) {
        return dynamic_cast<OVAutoEQSearchListCellView*>(outline().viewAtColumn(0, row, true));
    }

    static inline const Names kModels = {"Sony WH-1000XM4", "AKG K371", "Bose QC35", "sony MDR-7506",
                                         "Beyerdynamic DT 770"};

    std::unique_ptr<effectstest::ActionsTestHome> home_;
    std::shared_ptr<OVAutoEQSearchList> list_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<CountingDelegate> delegate_ = std::make_shared<CountingDelegate>();
};

TEST_F(OVAutoEQSearchListTest, LoadsInTheListsOrderWithTheCurrentModelFirst) {
    // Set before loading, so the model moves from third place to the first while the other four
    // keep their order.
    autoEqualizer().setActiveHeadphone("Bose QC35");
    loadList();
    const Names expected = {"Bose QC35", "Sony WH-1000XM4", "AKG K371", "sony MDR-7506", "Beyerdynamic DT 770"};
    EXPECT_EQ(list_->headphoneNamesList(), expected);
    EXPECT_EQ(shownRows(), expected);
}

TEST_F(OVAutoEQSearchListTest, FiltersByACaseInsensitiveSubstring) {
    loadList();
    struct Case {
        std::string text;
        Names rows;
    };
    // Each text is matched against all models and not against the rows left by the previous one:
    // "c dt" follows "son" and still finds the Beyerdynamic, across the space in its name. The
    // case without matches comes last because the click below needs its placeholder on screen.
    for (const Case& c : {Case{"SON", {"Sony WH-1000XM4", "sony MDR-7506"}},
                          Case{"son", {"Sony WH-1000XM4", "sony MDR-7506"}}, Case{"c dt", {"Beyerdynamic DT 770"}},
                          Case{"", kModels}, Case{"zzz", {OVAutoEQSearchList::kNoMatchesText}}}) {
        SCOPED_TRACE(c.text);
        list_->updateSearchWithSearchText(c.text);
        EXPECT_EQ(shownRows(), c.rows);
    }

    // The placeholder is no model: clicking it chooses nothing.
    headless().click(*window_, rowCentre(0));
    EXPECT_EQ(outline().selectedRow(), ui::TableView::kNoRow);
    EXPECT_EQ(autoEqualizer().activeHeadphone(), "");
    EXPECT_EQ(delegate_->applied, 0);

    // Ending the search brings back all the models in their unsorted order, as nothing was chosen.
    list_->cancelSearch();
    EXPECT_EQ(shownRows(), kModels);
}

TEST_F(OVAutoEQSearchListTest, AChoiceStoresTheModelSortsItFirstAndEndsTheSearch) {
    loadList();
    list_->updateSearchWithSearchText("son");
    // The filter leaves the two Sony models, so row 1 is "sony MDR-7506", the fourth of the full
    // list. A click that used the unfiltered index would choose "AKG K371".
    headless().click(*window_, rowCentre(1));
    EXPECT_EQ(autoEqualizer().activeHeadphone(), "sony MDR-7506");
    EXPECT_TRUE(autoEqualizer().isAutoEQActive());
    EXPECT_EQ(delegate_->applied, 1);
    // By code points: capitals before small letters.
    const Names sorted = {"sony MDR-7506", "AKG K371", "Beyerdynamic DT 770", "Bose QC35", "Sony WH-1000XM4"};
    EXPECT_EQ(shownRows(), sorted);
    EXPECT_EQ(list_->headphoneNamesList(), sorted);

    // Without a search the shown list is sorted the same way.
    list_->headphoneSelectedWithName("Bose QC35");
    // The former choice loses its first place and goes last, as a small "s" sorts after the
    // capitals.
    EXPECT_EQ(shownRows(), (Names{"Bose QC35", "AKG K371", "Beyerdynamic DT 770", "Sony WH-1000XM4", "sony MDR-7506"}));
    EXPECT_EQ(delegate_->applied, 2);
}

TEST_F(OVAutoEQSearchListTest, TheListDoesNotKeepItsDelegate) {
    loadList();
    std::weak_ptr<CountingDelegate> weak = delegate_;
    // This was the only strong reference in the test, so the pointer expires unless the list holds
    // one too.
    delegate_.reset();
    EXPECT_TRUE(weak.expired());
    // With the delegate gone, the choice must still be stored and the missing receiver skipped.
    list_->headphoneSelectedWithName("AKG K371");
    EXPECT_EQ(autoEqualizer().activeHeadphone(), "AKG K371");
}

TEST_F(OVAutoEQSearchListTest, RowsAreAsTallAsTheirWrappedNames) {
    const double single = OVAutoEQSearchList::rowHeightForName("AKG K371");
    const std::string longName = "Sennheiser HD 800 S with the balanced cable and the velour pads";
    const double wrapped = OVAutoEQSearchList::rowHeightForName(longName);
    EXPECT_GT(single, OVAutoEQSearchList::kRowPadding);
    // Padding is taken off both sides so that only text heights are compared, with one point of
    // slack. If a single line took 17 points, the wrapped name would have to take more than 33.
    EXPECT_GT(wrapped - OVAutoEQSearchList::kRowPadding, 2 * (single - OVAutoEQSearchList::kRowPadding) - 1)
        << "at least two lines at width 156";

    OVEffectsEnvironment::setHeadphoneModels([longName] { return Names{"AKG K371", longName}; });
    loadList();
    // The outline must use the same heights as the static function, for the short name and the
    // wrapped one.
    EXPECT_NEAR(outline().rectOfRow(0).height(), single, 1e-9);
    EXPECT_NEAR(outline().rectOfRow(1).height(), wrapped, 1e-9);
}

TEST_F(OVAutoEQSearchListTest, TheChosenRowShowsTheTickAndOthersTakeTheHover) {
    autoEqualizer().setActiveHeadphone("AKG K371");
    loadList();
    // The active model is sorted first, so row 0 is the chosen one and row 1 an ordinary one.
    OVAutoEQSearchListCellView* chosen = cellAt(0);
    OVAutoEQSearchListCellView* other = cellAt(1);
    ASSERT_NE(chosen, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(chosen->state(), OVAutoEQSearchListCellView::Selected);
    EXPECT_EQ(other->state(), OVAutoEQSearchListCellView::Normal);

    headless().moveMouse(*window_, rowCentre(0));
    EXPECT_EQ(chosen->state(), OVAutoEQSearchListCellView::Selected) << "the choice takes no hover";
    headless().moveMouse(*window_, rowCentre(1));
    EXPECT_EQ(other->state(), OVAutoEQSearchListCellView::Hovered);

    // Recording runs drawRect, which also sets the text colour and hides or shows the tick; the
    // checks after it depend on that.
    const auto fills = controls::test::recordDrawing(*other, Kind::Fill);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].paint.color, other->highlightStateColor);
    EXPECT_EQ(other->textField()->textColor(), themeColorFFFFFF());
    EXPECT_TRUE(other->selectionTickImageView()->isHidden());

    controls::test::recordDrawing(*chosen);
    EXPECT_FALSE(chosen->selectionTickImageView()->isHidden());
    EXPECT_EQ(chosen->textField()->textColor(), themeColorC3C9D3());

    // Moving on to a third row must take the hover away from the second.
    headless().moveMouse(*window_, rowCentre(2));
    EXPECT_EQ(other->state(), OVAutoEQSearchListCellView::Normal);
}

} // namespace
