/*
 * Paints a source-outline row and reacts to the pointer, the expand button and the end of a name
 * edit. The pointer handlers change the row's state, and drawing reads that state for both the
 * fill and the text colour. The text field has to be in place before awakeFromNib, which makes the
 * cell its delegate. Expand clicks and finished edits go on to the weakly held action delegate, or
 * nowhere once it is gone.
 */
#include "app/browser/OVBrowserRootCellView.h"

#include "app/browser/OVBrowserRootNode.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/TextField.h"

#include <any>
#include <string_view>

namespace {

// The panel colour the rows sit on.
constexpr ui::Color kPanelColor = ui::Color::rgb(0.16015625, 0.16796875, 0.1875);

} // namespace

OVBrowserRootCellView::OVBrowserRootCellView(ui::Rect frame) : OVColumnTableCellView(frame) {}

void OVBrowserRootCellView::awakeFromNib() {
    OVColumnTableCellView::awakeFromNib();
    if (textField()) {
        textField()->setDelegate(this);
    }
}

bool OVBrowserRootCellView::isHeaderRow() const {
    const std::string_view name = identifier();
    return name == kRootNodeIdentifier || name == kMyPlayListIdentifier || name == kExploreNodeIdentifier;
}

void OVBrowserRootCellView::applyTextStyle() {
    if (!textField()) {
        return;
    }
    // A name being edited keeps what has been typed; the style is applied again when the edit ends.
    if (textField()->currentEditor()) {
        return;
    }
    ui::ParagraphStyle paragraph;
    paragraph.setAlignment(ui::TextAlignment::Left);
    paragraph.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    paragraph.setLineSpacing(0);
    paragraph.setParagraphSpacing(0);
    paragraph.setMaximumLineHeight(kMaximumLineHeight);
    ui::TextAttributes attributes;
    attributes.foregroundColor = state == OVRowViewState::ovRowViewStateActive ? textSelectionColor : textNormalColor;
    // When the named face cannot be found, the system font at the same size stands in, so the name
    // still gets a font.
    attributes.font = ui::Font::withName(kFontName, textFontSize).value_or(ui::Font::systemFont(textFontSize));
    attributes.paragraphStyle = paragraph;
    // Applied while drawing: setting the same text again would ask for another drawing, without end.
    ui::AttributedString styled(textField()->stringValue(), attributes);
    if (textField()->attributedStringValue() != styled) {
        textField()->setAttributedStringValue(std::move(styled));
    }
}

void OVBrowserRootCellView::expandItem(ui::Button* sender) {
    if (!sender) {
        return;
    }
    const std::any& object = sender->cell()->representedObject();
    // The pointer form of any_cast gives null for an empty or differently typed object instead of
    // throwing, so a button without a node is ignored.
    const auto* node = std::any_cast<OVBrowserRootNodeRef>(&object);
    auto delegate = actionDelegate.lock();
    if (node && *node && delegate) {
        delegate->expandItem(*node);
    }
}

void OVBrowserRootCellView::drawRect(const ui::Rect& /*dirtyRect*/) {
    kPanelColor.setFill();
    // Covers the whole bounds, not just the dirty part, and has to come before the state's fill,
    // which it would otherwise paint over.
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
    drawStateBackground();
    // Styling on each drawing is what lets a changed state, colour or text size reach the name.
    applyTextStyle();
}

void OVBrowserRootCellView::updateTrackingAreas() {
    OVColumnTableCellView::updateTrackingAreas();
    installTrackingArea();
}

void OVBrowserRootCellView::mouseEntered(const ui::Event& /*event*/) {
    if (isHeaderRow()) {
        // Set rather than left alone, so a header that arrives highlighted also drops back to
        // normal.
        state = OVRowViewState::ovRowViewStateNormal;
        display();
        return;
    }
    enterHighlight();
}

void OVBrowserRootCellView::mouseExited(const ui::Event& /*event*/) {
    exitHighlight();
}

void OVBrowserRootCellView::controlTextDidEndEditing(const Notification& notification) {
    if (auto delegate = actionDelegate.lock()) {
        delegate->textDidEndEditing(notification);
    }
}
