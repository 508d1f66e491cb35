/*
 * Builds a header row in code, with a title, a Clear button and a line one unit high, and paints
 * its background. makeCell places the views, stores them in the outlets and then calls
 * awakeFromNib, which styles the button through its outlet.
 */
#include "app/musicviews/OVMusicHeaderCell.h"

#include "app/controls/OVFont.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/GraphicsContext.h"

namespace {

constexpr double kHeight = 42;
constexpr double kClearWidth = 56;
constexpr double kTitleFontSize = 16;

std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

// Both titles of the button come from here and differ in colour alone, so hovering does not change
// the size of the text.
ui::AttributedString clearTitle(ui::Color color) {
    ui::TextAttributes attributes;
    attributes.font = OVFont::defaultLightFontWithSize(kTitleFontSize);
    attributes.foregroundColor = color;
    return ui::AttributedString(localized("Clear"), attributes);
}

} // namespace

OVMusicHeaderCell::OVMusicHeaderCell(ui::Rect frame) : ui::TableCellView(frame) {}

std::shared_ptr<OVMusicHeaderCell> OVMusicHeaderCell::makeCell(double width) {
    auto cell = std::make_shared<OVMusicHeaderCell>(ui::Rect(0, 0, width, kHeight));
    auto title = ui::TextField::labelWithString({});
    // At width 300 the title runs from 14 to 234 (300 - 56 - 24 = 220 wide). The button runs from
    // 236 to 292, which leaves a gap of 2 before it and 8 after it.
    title->setFrame({14, 10, width - kClearWidth - 24, 22});
    title->setAutoresizingMask(ui::View::kWidthSizable);
    cell->addSubview(title);
    cell->titleField = title;
    cell->setTextField(title);

    auto clear = std::make_shared<OVCustomButton>(ui::Rect(width - kClearWidth - 8, 8, kClearWidth, 26));
    clear->setBordered(false);
    // The left margin takes up a change of width, so the button keeps its distance from the right
    // edge while the title stretches.
    clear->setAutoresizingMask(ui::View::kMinXMargin);
    cell->addSubview(clear);
    cell->clearAll = clear;

    auto line = std::make_shared<OVHorizontalOnePixelLine>(ui::Rect(0, 0, width, 1));
    line->setAutoresizingMask(ui::View::kWidthSizable);
    cell->addSubview(line);
    cell->separator = line;

    // Has to follow the assignment of clearAll: with no button, awakeFromNib returns early and the
    // titles are not set.
    cell->awakeFromNib();
    return cell;
}

void OVMusicHeaderCell::awakeFromNib() {
    if (!clearAll) {
        return;
    }
    const ui::Color normal = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375, 0.8);
    clearAll->setNormalText(clearTitle(normal));
    clearAll->setHoverText(clearTitle(kClearHover));
    // No fill at all: a clear fill copies transparency over the header and leaves a hole in the window.
    clearAll->setBackgroundColor(std::nullopt);
    clearAll->setShouldHandleHoverState(true);
    clearAll->setOffset(0);
}

void OVMusicHeaderCell::drawRect(const ui::Rect& dirtyRect) {
    ui::TableCellView::drawRect(dirtyRect);
    kBackground.setFill();
    // Fills the whole bounds and not just the dirty part, over whatever the base class drew.
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
}
