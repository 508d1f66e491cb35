/*
 * Checks the cells through a real outline: first their shape as made, then what the steps do to a
 * cell that still holds another row's content. The expected positions are plain numbers for a cell
 * 216 wide and follow from the layout constants in OVBrowserRootCells.cpp, so a change of layout
 * there has to be matched here.
 */
#include "app/browser/OVBrowserRootCells.h"

#include "app/browser/OVBrowserPlayListCellView.h"
#include "app/browser/OVBrowserRootCellView.h"
#include "app/browser/OVOutlineView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>

namespace {

using Cells = OVBrowserRootCells;

class OVBrowserRootCellsTest : public ui::test::UiTest {
protected:
    // googletest builds a new fixture for each test, so no test sees makers or cells left in the
    // outline by another.
    std::shared_ptr<OVOutlineView> outline = std::make_shared<OVOutlineView>(ui::Rect{0, 0, 216, 400});
};

// Every section asks the one maker, so a kind has one shape whichever section made the cell: the parts each
// section's steps rely on are there.
TEST_F(OVBrowserRootCellsTest, EachKindHasTheOneShapeEverySectionFills) {
    struct Case {
        const char* identifier;
        bool header;
        bool picture;
        bool editedName;
        bool opens;
        double height;
    };
    // The heights are literals rather than the constants, so a changed row height shows up as a
    // failure.
    const Case cases[] = {
        {Cells::kRootIdentifier, false, true, false, false, 30},
        {Cells::kHeaderIdentifier, true, true, false, false, 48},
        {Cells::kChildIdentifier, false, false, true, false, 30},
        {Cells::kFolderIdentifier, false, false, false, true, 30},
        {Cells::kFolderChildIdentifier, false, false, false, false, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        auto cell = Cells::cell(*outline, c.identifier);
        ASSERT_NE(cell, nullptr);
        // The makers set no identifier on the cell, so it has to come from the outline's lookup.
        EXPECT_EQ(cell->identifier(), c.identifier);
        EXPECT_EQ(cell->frame().size.height, c.height);
        auto* header = dynamic_cast<OVBrowserPlayListCellView*>(cell.get());
        EXPECT_EQ(header != nullptr, c.header);
        if (header) {
            EXPECT_NE(header->addPlayListButton, nullptr);
        }
        EXPECT_EQ(cell->imageView() != nullptr, c.picture);
        ASSERT_NE(cell->textField(), nullptr);
        EXPECT_EQ(cell->textField()->identifier() == Cells::kEditedFieldIdentifier, c.editedName);
        EXPECT_EQ(cell->childExpandButton != nullptr && cell->hiddenButton != nullptr, c.opens);
    }
    // The makers are registered by now, so null here means an unknown kind and not an outline that
    // has yet to be set up.
    EXPECT_EQ(Cells::cell(*outline, "SomeOtherNode"), nullptr);
}

// A cell handed from a section that shows a picture to one that shows none (the Music and local headers share
// "My PlayList") keeps no picture and no gap where it stood, and the other way round.
TEST_F(OVBrowserRootCellsTest, TheNameStartsAfterAPictureOnlyWhileOneShows) {
    auto cell = Cells::cell(*outline, Cells::kHeaderIdentifier);
    ASSERT_NE(cell, nullptr);
    const double plusLeft = std::static_pointer_cast<OVBrowserPlayListCellView>(cell)->addPlayListButton->frame().minX();
    // The cast gives all three items the type const char*, without which the braced list can't be
    // deduced. The third round brings the picture back, to show that the round without one lost
    // nothing.
    for (const char* image : {"Music", static_cast<const char*>(nullptr), "Music"}) {
        SCOPED_TRACE(image ? image : "no picture");
        Cells::showPicture(*cell, image);
        const ui::Rect name = cell->textField()->frame();
        EXPECT_EQ(cell->imageView()->image(), image ? ui::Image::named(image) : nullptr);
        // The picture spans 10 to 26, so the name starts at 36 with it and at 20 without.
        EXPECT_DOUBLE_EQ(name.minX(), image ? cell->imageView()->frame().maxX() + 10 : 20);
        EXPECT_LT(name.maxX(), plusLeft) << "the name stops short of the +";
        EXPECT_DOUBLE_EQ(name.maxX(), 176) << "the same room before the + either way";
    }
}

TEST_F(OVBrowserRootCellsTest, StepsResetWhatAnotherSectionLeftOnTheCell) {
    auto cell = Cells::cell(*outline, Cells::kChildIdentifier);
    ASSERT_NE(cell, nullptr);
    // As the local section leaves a playlist's cell while its name is edited.
    cell->textField()->setEditable(true);
    cell->textField()->setSelectable(true);
    cell->textField()->cell()->setRepresentedObject(std::any(std::make_shared<OVBrowserRootNode>()));
    Cells::showName(*cell, "Local");
    EXPECT_EQ(cell->textField()->stringValue(), "Local");
    EXPECT_FALSE(cell->textField()->isEditable());
    EXPECT_FALSE(cell->textField()->isSelectable());
    EXPECT_FALSE(cell->textField()->cell()->representedObject().has_value());

    // The active state goes on first so that the title step has something to undo.
    Cells::applyEntryLook(*cell, OVRowViewState::ovRowViewStateActive);
    Cells::applyTitleLook(*cell);
    EXPECT_EQ(cell->state, OVRowViewState::ovRowViewStateNormal) << "a title never shows selected";
    EXPECT_EQ(cell->textFontSize, 12);

    auto folder = Cells::cell(*outline, Cells::kFolderIdentifier);
    auto node = std::make_shared<OVBrowserRootNode>();
    // The maker starts the arrow on "Explore_Dropdown", so only an open row can show that the step
    // changes the image.
    Cells::showFolder(*folder, node, true, "Explore_Expand", "Explore_Dropdown");
    EXPECT_EQ(folder->childExpandButton->image(), ui::Image::named("Explore_Expand"));
    for (const auto& button : {folder->childExpandButton, folder->hiddenButton}) {
        // The pointer form of any_cast gives null for another type instead of throwing, which lets
        // the next line report it.
        const auto* held = std::any_cast<OVBrowserRootNodeRef>(&button->cell()->representedObject());
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(*held, node);
    }
}

} // namespace
