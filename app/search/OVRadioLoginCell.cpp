/*
 * Builds the sign-up row in code and styles it. makeCell creates the label and button, stores them
 * in the outlets, then calls awakeFromNib, which styles only the outlets that are set. The texts
 * are left to the caller.
 */
#include "app/search/OVRadioLoginCell.h"

#include "app/controls/OVFont.h"
#include "app/controls/OVSmallStrokeButton.h"

namespace {

constexpr double kHeight = 200;
constexpr double kButtonWidth = 120;
constexpr double kButtonHeight = 32;

} // namespace

OVRadioLoginCell::OVRadioLoginCell(ui::Rect frame) : ui::TableCellView(frame) {}

std::shared_ptr<OVRadioLoginCell> OVRadioLoginCell::makeCell(double width) {
    auto cell = std::make_shared<OVRadioLoginCell>(ui::Rect(0, 0, width, kHeight));
    cell->setIdentifier("RadioLoginCell");
    auto label = ui::TextField::labelWithString({});
    // The label sits just above the middle and the button just below. With a height of 200 the
    // label starts at 108 and the button spans 60 to 92, leaving 16 between them.
    label->setFrame({16, kHeight / 2 + 8, width - 32, 24});
    label->setAlignment(ui::TextAlignment::Center);
    label->setAutoresizingMask(ui::View::kWidthSizable);
    cell->addSubview(label);
    cell->loginDescription = label;
    auto button = std::make_shared<OVSmallStrokeButton>(
        ui::Rect((width - kButtonWidth) / 2, kHeight / 2 - kButtonHeight - 8, kButtonWidth, kButtonHeight));
    // Both side margins stretch, so the button keeps its width and stays centred when the row is
    // resized.
    button->setAutoresizingMask(ui::View::kMinXMargin | ui::View::kMaxXMargin);
    cell->addSubview(button);
    cell->loginButton = button;
    cell->awakeFromNib();
    return cell;
}

void OVRadioLoginCell::awakeFromNib() {
    if (loginDescription) {
        loginDescription->setFont(OVFont::SFUITextRegularFontWithSize(16));
        loginDescription->setTextColor(ui::Color::rgb(255 / 256.0, 255 / 256.0, 255 / 256.0, 0.56));
    }
    if (loginButton) {
        loginButton->setIsFillType(true);
        loginButton->setFillColor(ui::Color::rgb(19 / 256.0, 108 / 256.0, 255 / 256.0));
        loginButton->setTextFillColor(ui::Color::rgb(255 / 256.0, 255 / 256.0, 255 / 256.0));
        loginButton->setCornerRadius(2);
        loginButton->setFont(OVFont::defaultRegularFontWithSize(14));
    }
}
