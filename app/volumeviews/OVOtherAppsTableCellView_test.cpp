// The row cells' backgrounds: the per-application row draws the highlight or nothing, the boost row nothing.

#include "app/volumeviews/OVGainLiftTableCellView.h"
#include "app/volumeviews/OVOtherAppsTableCellView.h"
#include "app/volumeviews/OVTapAudioProcessTableCellView.h"

#include "app/controls/OVThemeColor.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Runs the view's drawRect against a recording canvas and returns the colour of each fill in
// drawing order; other kinds of drawing are left out. The Scope has to be open around drawRect,
// because the cells paint through the current graphics context and receive no canvas of their own.
std::vector<ui::Color> fills(ui::View& view) {
    ui::RecordingCanvas canvas;
    ui::GraphicsContext context(canvas, view.isFlipped());
    ui::GraphicsContext::Scope scope(context);
    view.drawRect(view.bounds());
    std::vector<ui::Color> colours;
    for (const auto& operation : canvas.operations(ui::RecordingCanvas::Operation::Kind::Fill)) {
        colours.push_back(operation.paint.color);
    }
    return colours;
}

TEST(RowCells, DrawTheirBackgrounds) {
    OVOtherAppsTableCellView row({0, 0, 300, 76});
    EXPECT_TRUE(row.drawsBackground && row.isEvenRow && !row.shouldReverse);
    // Comparing the whole vector also pins the number of fills: a second one would fail even in
    // the right colour.
    EXPECT_EQ(fills(row), std::vector<ui::Color>{OVThemeColor::cellHighlight()});
    row.drawsBackground = false;
    // With the background off the row is still expected to make one fill, in the clear colour, so
    // the list is not empty.
    EXPECT_EQ(fills(row), std::vector<ui::Color>{ui::Color::clear()});

    OVGainLiftTableCellView boost({0, 0, 300, 60});
    EXPECT_EQ(fills(boost), std::vector<ui::Color>{ui::Color::clear()});
    EXPECT_TRUE(boost.orvoVolume.expired() && boost.intensitySlider.expired());

    OVTapAudioProcessTableCellView tap({0, 0, 300, 40});
    EXPECT_EQ(fills(tap), std::vector<ui::Color>{OVTapAudioProcessTableCellView::kBackgroundColor});
}

TEST(RowCells, TheListsTwoRowKindsHaveTheirFields) {
    const auto group = OVOtherAppsTableCellView::makeCell(OVOtherAppsTableCellView::kGroupIdentifier, 300);
    const auto application = OVOtherAppsTableCellView::makeCell(OVOtherAppsTableCellView::kApplicationIdentifier, 300);
    // The heights are literals here, so a change to what makeCell gives has to be repeated in this
    // test.
    EXPECT_EQ(group->frame().height(), 103);
    EXPECT_EQ(application->frame().height(), 76);
    EXPECT_TRUE(group->descriptionField);
    // Application rows have no second line, so code that fills both kinds must check
    // descriptionField for null.
    EXPECT_FALSE(application->descriptionField);
    EXPECT_TRUE(application->imageView());
    for (const auto& cell : {group, application}) {
        EXPECT_TRUE(cell->volumeButton && cell->appNameField && cell->volumeField && cell->activeAppIndicator);
        EXPECT_TRUE(cell->activeVolumeSliderContainer && cell->deactiveVolumeSliderContainer);
        EXPECT_TRUE(cell->horizontalSeparator && cell->horizontalSeparatorView);
        // The list makes the sliders.
        EXPECT_TRUE(cell->activeVolumeSliderContainer->subviews().empty());
    }
}

} // namespace
