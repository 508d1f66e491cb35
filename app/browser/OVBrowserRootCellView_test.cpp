/*
 * Checks the row cell's hover states, fills, text style, tracking area and button actions without
 * a window or an outline. The fixture builds a named row in a chosen state; tests then call the
 * pointer handlers directly, record a drawing, or press buttons by passing them to the action
 * methods. One recorder stands in for both delegates and counts what reaches it, so a dropped
 * click shows as an unchanged count.
 */
#include "app/browser/OVBrowserPlayListCellView.h"
#include "app/browser/OVBrowserRootCellView.h"
#include "app/controls/testsupport/RecordedDrawing.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/TextField.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using State = OVRowViewState;
using Kind = ui::RecordingCanvas::Operation::Kind;

// Plays both delegate roles, so one object can be given to the root cell and to the playlist
// header. The cells hold it weakly, so a test has to keep its own shared pointer for as long as it
// expects calls to arrive.
class RecordingActions : public OVBrowserRootCellActionDelegate, public OVCustomPlayListDelegate {
public:
    class Actions : public OVMusicLocalLibraryAction {
    public:
        void addNewPlaylist() override { ++added; }
        int added = 0;
    };
    void expandItem(const OVBrowserRootNodeRef& node) override { expanded.push_back(node); }
    void textDidEndEditing(const fnd::NotificationCenter::Notification& /*notification*/) override { ++edits; }
    // Hands out the same object each time, so the count of added playlists carries over from one
    // click to the next.
    std::shared_ptr<OVMusicLocalLibraryAction> libraryActionDelegate() const override { return actions; }

    std::vector<OVBrowserRootNodeRef> expanded;
    int edits = 0;
    std::shared_ptr<Actions> actions = std::make_shared<Actions>();
};

class OVBrowserRootCellViewTest : public ui::test::UiTest {
protected:
    // Builds a row 216 wide and 30 high, named "Road Trip". The state is written straight into the
    // field, so a case can start from a state the pointer alone would not produce.
    std::shared_ptr<OVBrowserRootCellView> cell(const std::string& identifier, State state) {
        auto made = std::make_shared<OVBrowserRootCellView>(ui::Rect{0, 0, 216, 30});
        auto field = ui::TextField::labelWithString("Road Trip");
        made->setTextField(field);
        made->addSubview(field);
        made->setIdentifier(identifier);
        made->state = state;
        // Comes after setTextField, because a cell without a text field skips making itself the
        // delegate.
        made->awakeFromNib();
        return made;
    }
    // Reads the first character's attributes, which stand for the whole name because
    // applyTextStyle gives the string a single set. The text must not be empty, and a row that was
    // neither drawn nor styled has no such style to read yet.
    static ui::TextAttributes textAttributes(OVBrowserRootCellView& view) {
        return view.textField()->attributedStringValue().attributesAtIndex(0);
    }
};

TEST_F(OVBrowserRootCellViewTest, ThePointerHighlightsOnlyUnselectedRowsThatAreNotHeaders) {
    struct Case {
        const char* identifier;
        State before;
        State entered;
        State exited;
    };
    // Each case lists the state before, after entering and after leaving. A normal "ChildNode"
    // goes to highlight and back, while an active one stays active throughout. "My PlayList"
    // starts highlighted to show that entering a header clears the highlight rather than merely
    // not adding one.
    const Case cases[] = {
        {"ChildNode", State::ovRowViewStateNormal, State::ovRowViewStateHighlight, State::ovRowViewStateNormal},
        {"ChildNode", State::ovRowViewStateActive, State::ovRowViewStateActive, State::ovRowViewStateActive},
        {"ChildNode", State::ovRowViewStateDeActive, State::ovRowViewStateDeActive, State::ovRowViewStateDeActive},
        {"RootNode", State::ovRowViewStateNormal, State::ovRowViewStateNormal, State::ovRowViewStateNormal},
        {"My PlayList", State::ovRowViewStateHighlight, State::ovRowViewStateNormal, State::ovRowViewStateNormal},
        {"ExploreNode", State::ovRowViewStateNormal, State::ovRowViewStateNormal, State::ovRowViewStateNormal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.identifier) + " " + std::to_string(static_cast<int>(c.before)));
        auto row = cell(c.identifier, c.before);
        row->mouseEntered(ui::Event());
        EXPECT_EQ(row->state, c.entered);
        // Leaving starts from whatever state entering produced, not from the case's first state.
        row->mouseExited(ui::Event());
        EXPECT_EQ(row->state, c.exited);
    }
}

TEST_F(OVBrowserRootCellViewTest, EachStateDrawsItsFillAndOnlyTheActiveRowItsSelectionText) {
    struct Case {
        State state;
        std::optional<ui::Color> fill;
        bool selectionText;
    };
    // An empty fill means the state paints nothing over the panel colour, so one fill is expected
    // instead of two.
    const Case cases[] = {
        {State::ovRowViewStateNormal, std::nullopt, false},
        {State::ovRowViewStateHighlight, OVColumnTableCellView::kHighlightColor, false},
        {State::ovRowViewStateActive, OVColumnTableCellView::kSelectionColor, true},
        {State::ovRowViewStateDeActive, OVColumnTableCellView::kDeActiveColor, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        auto row = cell("ChildNode", c.state);
        // A yellow chosen here makes the expected selection text colour the test's own value and
        // shows that the cell reads the field.
        row->textSelectionColor = ui::Color::rgb(1, 1, 0);
        const auto fills = controls::test::recordDrawing(*row, Kind::Fill);
        // The panel colour first, then the state's fill.
        ASSERT_EQ(fills.size(), c.fill ? 2u : 1u);
        EXPECT_EQ(fills[0].paint.color, ui::Color::rgb(0.16015625, 0.16796875, 0.1875));
        if (c.fill) {
            EXPECT_EQ(fills[1].paint.color, *c.fill);
        }
        // Nothing here calls applyTextStyle directly, so this also shows that the recorded drawing
        // styled the name.
        EXPECT_EQ(textAttributes(*row).foregroundColor,
                  c.selectionText ? row->textSelectionColor : row->textNormalColor);
        // Drawing again with nothing changed asks for no further drawing: an idle outline stays idle.
        row->textField()->setNeedsDisplay(false);
        // Both flags are cleared because the first drawing changed the field's text and may have
        // marked it. The second drawing builds an equal string and skips the setter, so the
        // field's flag must stay down.
        row->setNeedsDisplay(false);
        controls::test::recordDrawing(*row, Kind::Fill);
        EXPECT_FALSE(row->textField()->needsDisplay());
    }
}

TEST_F(OVBrowserRootCellViewTest, TheNameIsOneLineCutAtTheTailAtTenPointsUntilTheColumnSetsASize) {
    auto row = cell("ChildNode", State::ovRowViewStateNormal);
    row->applyTextStyle();
    ui::TextAttributes attributes = textAttributes(*row);
    // Both attributes are optional, so they are checked before the lines below dereference them.
    ASSERT_TRUE(attributes.font && attributes.paragraphStyle);
    EXPECT_EQ(attributes.font->pointSize(), 10.0);
    EXPECT_EQ(attributes.paragraphStyle->lineBreakMode(), ui::LineBreakMode::ByTruncatingTail);
    EXPECT_EQ(attributes.paragraphStyle->maximumLineHeight(), 20.0);
    EXPECT_EQ(row->textField()->stringValue(), "Road Trip");
    row->textFontSize = 14;
    // A new size takes effect only when the style is applied again. The text is the same, but the
    // font differs, so the comparison lets the new string through.
    row->applyTextStyle();
    EXPECT_EQ(textAttributes(*row).font->pointSize(), 14.0);
}

TEST_F(OVBrowserRootCellViewTest, TheTrackingAreaIsMadeOnce) {
    auto row = cell("ChildNode", State::ovRowViewStateNormal);
    // Waking the cell makes no tracking area; the first updateTrackingAreas does.
    EXPECT_EQ(row->trackingArea(), nullptr);
    row->updateTrackingAreas();
    auto area = row->trackingArea();
    ASSERT_NE(area, nullptr);
    row->updateTrackingAreas();
    EXPECT_EQ(row->trackingArea(), area);
    // The same pointer alone would not rule out the area being added to the view twice, so its
    // entries are counted as well.
    EXPECT_EQ(std::count(row->trackingAreas().begin(), row->trackingAreas().end(), area), 1);
}

TEST_F(OVBrowserRootCellViewTest, ButtonsActOnlyWithTheirNodeAndADelegate) {
    auto actions = std::make_shared<RecordingActions>();
    auto row = cell("ChildNode", State::ovRowViewStateNormal);
    ui::Button button;
    row->expandItem(&button); // no node, no delegate
    row->actionDelegate = actions;
    row->expandItem(&button); // still no node
    EXPECT_TRUE(actions->expanded.empty());
    auto node = std::make_shared<OVBrowserRootNode>();
    // The cast in expandItem matches the stored type exactly, so the button has to carry the
    // shared pointer itself, not a raw pointer to the node.
    button.cell()->setRepresentedObject(node);
    row->expandItem(&button);
    EXPECT_EQ(actions->expanded, std::vector<OVBrowserRootNodeRef>{node});
    // An empty notification is enough, since the cell passes it on unread and the recorder only
    // counts it.
    row->controlTextDidEndEditing(ui::TextFieldDelegate::Notification{});
    EXPECT_EQ(actions->edits, 1);

    OVBrowserPlayListCellView header;
    ui::Button plus;
    // With the delegate already set, the zero count below can come only from the missing node.
    header.delegate = actions;
    header.createPlayList(&plus); // the "+" carries no header node
    EXPECT_EQ(actions->actions->added, 0);
    plus.cell()->setRepresentedObject(node);
    header.createPlayList(&plus);
    EXPECT_EQ(actions->actions->added, 1);
}

} // namespace
