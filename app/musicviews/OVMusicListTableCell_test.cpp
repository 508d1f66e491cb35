/*
 * Tests the song row through the up-next row built on it, and through a bare song row where
 * outlets have to be missing. A provider set by each test stands for the player, and the row's
 * song is put into the play/pause button's cell. From there the tests call the pointer handlers,
 * the play state update or a recorded drawing, and read the result from the row's views. The last
 * test puts rows in a real window and checks that they come to rest.
 */
#include "app/musicviews/OVMusicListTableCell.h"
#include "app/musicviews/OVMusicQueueCell.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"
#include "app/controls/testsupport/RecordedDrawing.h"
#include "app/media/testsupport/OVTestMedia.h"

#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using media::test::OVTestMedia;
using State = OVRowViewState;

class OVMusicListTableCellTest : public ui::test::UiTest {
protected:
    // The provider is static and shared by all rows, so one left behind would reach into the next
    // test. Setting nullptr restores the default.
    void TearDown() override {
        OVMusicListTableCell::setPlayerStateProvider(nullptr);
        UiTest::TearDown();
    }
    // The player is on a fresh object with the identifier "a", so rows match by identifier, not by pointer.
    static void playerOnA(bool playing) {
        // The flag is captured by value and every call makes a new media item, so two reads of the
        // player's state do not share an object.
        OVMusicListTableCell::setPlayerStateProvider([playing] {
            return OVMusicListTableCell::PlayerState{OVTestMedia::make("a"), playing};
        });
    }
    static std::shared_ptr<OVMusicQueueCell> rowFor(const std::shared_ptr<OVMediaItem>& item) {
        auto cell = OVMusicQueueCell::makeCell(287, nullptr);
        // The item goes in as a std::shared_ptr<OVMediaItem>, the exact type rowItem looks for.
        cell->playPauseButton->cell()->setRepresentedObject(item);
        return cell;
    }
    // One event does for entering and leaving, since the song row's handlers do not read it.
    const ui::Event pointer = ui::Event::mouseEvent(ui::Event::Type::MouseEntered, {10, 10}, 0);
};

// The song row keeps its buttons on the player's active item; the up-next row hides all three whatever plays.
TEST_F(OVMusicListTableCellTest, ButtonsStayOnlyOnTheActiveSongsRow) {
    playerOnA(true);
    struct Case {
        const char* name;
        std::shared_ptr<OVMediaItem> item;
        bool songRowKeepsButtons;
    };
    for (const Case& c :
         {Case{"the active item", OVTestMedia::make("a"), true}, Case{"another item", OVTestMedia::make("b"), false}}) {
        SCOPED_TRACE(c.name);
        auto queueRow = rowFor(c.item);
        OVMusicListTableCell& songRow = *queueRow;
        // The qualified name switches off virtual dispatch, so the song row's own handler runs
        // although the object is an up-next row. One object can thus show both behaviours.
        songRow.OVMusicListTableCell::mouseEntered(pointer);
        EXPECT_FALSE(songRow.playPauseButton->isHidden());
        EXPECT_EQ(songRow.state, State::ovRowViewStateHighlight);
        songRow.OVMusicListTableCell::mouseExited(pointer);
        // For "a" the row matches the player and hides nothing; for "b" it does not match, and
        // both buttons go.
        EXPECT_EQ(!songRow.playPauseButton->isHidden(), c.songRowKeepsButtons);
        EXPECT_EQ(!songRow.moreButton->isHidden(), c.songRowKeepsButtons);
        EXPECT_EQ(songRow.state, State::ovRowViewStateNormal);

        // An ordinary virtual call this time, so the up-next row's handlers run, and on leaving
        // they have to hide the buttons of the active song too.
        queueRow->mouseEntered(pointer);
        EXPECT_FALSE(queueRow->removeButton->isHidden());
        queueRow->mouseExited(pointer);
        EXPECT_TRUE(queueRow->playPauseButton->isHidden());
        EXPECT_TRUE(queueRow->moreButton->isHidden());
        EXPECT_TRUE(queueRow->removeButton->isHidden());
    }
}

// A selected row keeps its look under the pointer; a row without a media item keeps its buttons and title as they
// are whatever the pointer or the player does.
TEST_F(OVMusicListTableCellTest, RowsWithoutASongOrSelectedKeepTheirLook) {
    playerOnA(true);
    // Built bare and without awakeFromNib, so its buttons start out visible, and the description
    // and duration outlets are null.
    OVMusicListTableCell row;
    row.setTextField(ui::TextField::labelWithString("t"));
    row.playPauseButton = std::make_shared<ui::Button>(ui::Rect{});
    row.moreButton = std::make_shared<ui::Button>(ui::Rect{});
    // The text equals the active item's identifier on purpose: what is stored is a string and not
    // a media item, so the row still has no song.
    row.playPauseButton->cell()->setRepresentedObject(std::string("a"));
    const ui::Color title = ui::Color::rgb(0.2, 0.3, 0.4);
    row.textField()->setTextColor(title);
    // The play state writes tag 0 or 1, so a 7 that survives shows that nothing was written.
    row.playPauseButton->setTag(7);

    row.mouseEntered(pointer);
    row.mouseExited(pointer);
    // Had the row counted as holding a song that is not active, leaving it would have hidden both
    // buttons.
    EXPECT_FALSE(row.playPauseButton->isHidden());
    EXPECT_FALSE(row.moreButton->isHidden());
    row.updatePlayState();
    EXPECT_EQ(row.textField()->textColor(), title);
    EXPECT_EQ(row.playPauseButton->tag(), 7);

    // From here the row has a real song, so what is tested is the selection: neither the focused
    // nor the unfocused state may turn into a highlight or back to normal.
    row.playPauseButton->cell()->setRepresentedObject(std::shared_ptr<OVMediaItem>(OVTestMedia::make("b")));
    for (State selected : {State::ovRowViewStateActive, State::ovRowViewStateDeActive}) {
        row.state = selected;
        row.mouseEntered(pointer);
        row.mouseExited(pointer);
        EXPECT_EQ(row.state, selected);
    }
}

// The play state by the row's selection and the player: title colour, pause picture and tag 1 only while the row's
// song plays, the "_Selected" pictures in the focused selection, buttons shown on the active song's row.
TEST_F(OVMusicListTableCellTest, PlayStateFollowsThePlayerAndTheSelection) {
    // Differs from both the white and the blue below, so each title colour points to one branch.
    const ui::Color normalTitle = ui::Color::rgb(0.7, 0.7, 0.7);
    const ui::Color blue = OVMusicListTableCell::kActiveTitleColor;
    const ui::Color white = OVMusicListTableCell::kWhite;
    struct Case {
        const char* name;
        const char* rowSong;
        bool playing;
        State state;
        ui::Color title;
        const char* image;
        int tag;
        bool buttonsShown;
    };
    // The unfocused selection expects the blue title and the normal picture, because the song row
    // treats just the focused state as selected. The last case shows that selecting a row does not
    // bring its buttons out.
    const Case cases[] = {
        {"active, playing", "a", true, State::ovRowViewStateNormal, blue, "Pause_Normal", 1, true},
        {"active, paused", "a", false, State::ovRowViewStateNormal, blue, "Play_Normal", 0, true},
        {"active, playing, focused selection", "a", true, State::ovRowViewStateActive, white, "Pause_Selected", 1,
         true},
        {"active, paused, focused selection", "a", false, State::ovRowViewStateActive, white, "Play_Selected", 0, true},
        {"active, playing, unfocused selection", "a", true, State::ovRowViewStateDeActive, blue, "Pause_Normal", 1,
         true},
        {"another song", "b", true, State::ovRowViewStateNormal, normalTitle, "Play_Normal", 0, false},
        {"another song, focused selection", "b", true, State::ovRowViewStateActive, white, "Play_Selected", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        playerOnA(c.playing);
        auto row = rowFor(OVTestMedia::make(c.rowSong));
        // Hides the buttons and whitens the title first, so what is seen afterwards comes from
        // updatePlayState.
        row->OVMusicListTableCell::awakeFromNib();
        row->textNormalColor = normalTitle;
        row->state = c.state;
        // Kept for the case where the expected picture cannot be found.
        const auto before = row->playPauseButton->image();
        row->OVMusicListTableCell::updatePlayState();
        EXPECT_EQ(row->textField()->textColor(), c.title);
        EXPECT_EQ(row->playPauseButton->tag(), c.tag);
        // A picture the assets lack leaves the button's image as it was.
        const auto expected = ui::Image::named(c.image);
        EXPECT_EQ(row->playPauseButton->image(), expected ? expected : before);
        EXPECT_EQ(!row->playPauseButton->isHidden(), c.buttonsShown);
        EXPECT_EQ(!row->moreButton->isHidden(), c.buttonsShown);
    }
}

TEST_F(OVMusicListTableCellTest, TheSelectedRowIsFilledOnceAndItsLabelsTurnOpaque) {
    // No active item and not playing, so the row's look depends on its state alone.
    OVMusicListTableCell::setPlayerStateProvider([] { return OVMusicListTableCell::PlayerState{}; });
    auto row = rowFor(OVTestMedia::make("a"));
    row->OVMusicListTableCell::awakeFromNib();
    EXPECT_EQ(row->textField()->font(), OVFont::defaultRegularFontWithSize(16));
    EXPECT_EQ(row->descriptionField->font(), OVFont::defaultRegularFontWithSize(13));
    EXPECT_TRUE(row->playPauseButton->isHidden());
    using Kind = ui::RecordingCanvas::Operation::Kind;
    struct Case {
        State state;
        // Empty when the row should paint no fill of its own, as in the normal state.
        std::optional<ui::Color> fill;
        double labelAlpha;
        const char* moreImage;
    };
    for (const Case& c : {Case{State::ovRowViewStateNormal, std::nullopt, 0.5, "More_Nor"},
                          Case{State::ovRowViewStateHighlight, row->highLightColor, 0.5, "More_Nor"},
                          Case{State::ovRowViewStateDeActive, row->deActiveColor, 0.5, "More_Nor"},
                          Case{State::ovRowViewStateActive, row->selectionColor, 1.0, "More_Sel"}}) {
        SCOPED_TRACE(static_cast<int>(c.state));
        row->state = c.state;
        // Recording runs the row's drawRect, which also sets the label colours and the more
        // picture, so the checks below have to come after it.
        auto fills = controls::test::recordDrawing(*row, Kind::Fill);
        // Exactly one fill: a second layer would make the count 2. It also stops the test before
        // an index into an empty list.
        ASSERT_EQ(fills.size(), c.fill ? 1u : 0u);
        if (c.fill) {
            EXPECT_EQ(fills[0].paint.color, *c.fill);
        }
        EXPECT_EQ(row->descriptionField->textColor(), OVMusicListTableCell::kWhite.withAlphaComponent(c.labelAlpha));
        EXPECT_EQ(row->duration->textColor(), OVMusicListTableCell::kWhite.withAlphaComponent(c.labelAlpha));
        EXPECT_EQ(row->moreButton->image(), ui::Image::named(c.moreImage));
    }
}

// The window's background, counting how often it is drawn.
class CountingBackground : public OVCustomBackgroundView {
public:
    using OVCustomBackgroundView::OVCustomBackgroundView;
    void drawRect(const ui::Rect& dirtyRect) override {
        // Counted before the base class draws, so each call adds one.
        ++draws;
        OVCustomBackgroundView::drawRect(dirtyRect);
    }
    int draws = 0;
};

// Rows in every play state on a drawn background: once shown, display cycles with nothing changed draw nothing.
TEST_F(OVMusicListTableCellTest, AnIdleListDrawsNothingAfterItIsShown) {
    playerOnA(true);
    auto window = std::make_shared<ui::Window>(ui::Rect(100, 100, 300, 200), ui::Window::kTitled);
    auto background = std::make_shared<CountingBackground>(ui::Rect(0, 0, 300, 200));
    background->setBackgroundColor(ui::Color::rgb(0.1, 0.1, 0.1));
    window->contentView()->addSubview(background);
    const struct {
        const char* identifier;
        State state;
    } rows[] = {{"a", State::ovRowViewStateNormal},
                {"b", State::ovRowViewStateNormal},
                {"c", State::ovRowViewStateActive},
                {"a", State::ovRowViewStateActive}};
    std::vector<std::shared_ptr<OVMusicQueueCell>> cells;
    for (size_t i = 0; i < std::size(rows); ++i) {
        auto cell = rowFor(OVTestMedia::make(rows[i].identifier));
        // Rows are stacked 40 apart, at y 0, 40, 80 and 120, within the background's height of
        // 200.
        cell->setFrameOrigin({0, 40.0 * static_cast<double>(i)});
        cell->state = rows[i].state;
        background->addSubview(cell);
        cells.push_back(cell);
    }
    window->makeKeyAndOrderFront();
    window->displayIfNeeded();
    // Shows that the counter works; otherwise the zero expected below would prove nothing.
    ASSERT_GT(background->draws, 0);

    background->draws = 0;
    // A row that changed one of its views while drawing would ask for another drawing, and the
    // count or the window's pending state would show it.
    for (int cycle = 0; cycle < 5; ++cycle) {
        window->displayIfNeeded();
    }
    EXPECT_EQ(background->draws, 0);
    EXPECT_FALSE(window->viewsNeedDisplay());

    // A change still shows: the player stops, and the next drawing gives the active row its play picture.
    playerOnA(false);
    // Changing the provider tells no row, so the row is marked by hand.
    cells[0]->setNeedsDisplay(true);
    // The first pass draws the row, whose play state then gives the button a new picture and so
    // marks the button; the second pass draws what that left pending.
    window->displayIfNeeded();
    window->displayIfNeeded();
    EXPECT_EQ(cells[0]->playPauseButton->image(), ui::Image::named(OVMusicListTableCell::kPlayNormalImage));
}

} // namespace
