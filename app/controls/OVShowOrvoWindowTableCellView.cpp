#include "app/controls/OVShowOrvoWindowTableCellView.h"

#include "app/controls/OVCustomButton.h"
#include "app/controls/OVHoverImageButton.h"
#include "app/controls/OVThemeColor.h"
#include "app/controls/OVVerticalOnePixelLine.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Action.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextField.h"

namespace {

constexpr const char* kOpenTitle = "Open Orvo...";
constexpr ui::Rect kOpenArea{8, 10, 240, 29};
// Where the open button's title starts: its image (16 wide) at the 10-point offset, the title three offsets on.
constexpr double kOpenTitleX = 16 + 3 * 10;

std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

} // namespace

OVShowOrvoWindowTableCellView::OVShowOrvoWindowTableCellView(ui::Rect frame)
    : ui::TableCellView(frame), backgroundColor_(OVThemeColor::darkBackground()) {}

std::shared_ptr<OVShowOrvoWindowTableCellView> OVShowOrvoWindowTableCellView::makeCell() {
    auto cell = std::make_shared<OVShowOrvoWindowTableCellView>(ui::Rect{{0, 0}, kCellSize});
    cell->showOrvoWindow = std::make_shared<OVCustomButton>(kOpenArea);

    // The label that stands in for the open button: its title in the hover colour, where the title was.
    ui::TextAttributes attributes;
    attributes.font = ui::Font::italicSystemFont(12);
    attributes.foregroundColor = OVThemeColor::statusButtonTitle();
    ui::ParagraphStyle truncating;
    truncating.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    attributes.paragraphStyle = truncating;
    auto label = ui::TextField::labelWithAttributedString(ui::AttributedString(localized(kOpenTitle), attributes));
    const double labelHeight = 16;
    label->setFrame({kOpenArea.minX() + kOpenTitleX, kOpenArea.minY() + (kOpenArea.height() - labelHeight) / 2,
                     kOpenArea.width() - kOpenTitleX, labelHeight});
    label->setHidden(true);

    cell->verticalline = std::make_shared<OVVerticalOnePixelLine>(ui::Rect{254, 12, 2, 25});
    cell->quitOrvoWindow = std::make_shared<OVCustomButton>(ui::Rect{262, 10, 82, 29});

    // Over the open area and on top of it: it tells the row when the pointer comes and goes, and hands a click on
    // to the open button's own action, which the owner sets.
    cell->hoverButton = std::make_shared<OVHoverImageButton>(kOpenArea);
    cell->hoverButton->setTransparent(true);
    cell->hoverButton->setBordered(false);
    cell->hoverButton->setTitle("");
    cell->hoverButton->setDelegate(std::weak_ptr<OVHoverImageButtonDelegate>(cell));
    std::weak_ptr<OVShowOrvoWindowTableCellView> weak = cell;
    cell->hoverButton->setAction(ui::Action::block("showOrvoWindow:", [weak](ui::ActionTarget*) {
        if (auto row = weak.lock(); row && row->showOrvoWindow) {
            row->showOrvoWindow->sendAction();
        }
    }));

    cell->addSubview(cell->showOrvoWindow);
    cell->addSubview(label);
    cell->addSubview(cell->verticalline);
    cell->addSubview(cell->quitOrvoWindow);
    cell->addSubview(cell->hoverButton);
    cell->setTextField(label);
    return cell;
}

void OVShowOrvoWindowTableCellView::setBackgroundColor(ui::Color color) {
    backgroundColor_ = color;
    setNeedsDisplay(true);
}

void OVShowOrvoWindowTableCellView::drawRect(const ui::Rect&) {
    backgroundColor_.setFill();
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
}

void OVShowOrvoWindowTableCellView::didMouseEnter() {
    if (textField()) {
        textField()->setHidden(false);
    }
    if (showOrvoWindow) {
        showOrvoWindow->setHidden(true);
    }
}

void OVShowOrvoWindowTableCellView::didMouseExit() {
    if (textField()) {
        textField()->setHidden(true);
    }
    if (showOrvoWindow) {
        showOrvoWindow->setHidden(false);
    }
}
