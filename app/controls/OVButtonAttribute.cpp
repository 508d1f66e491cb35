/*
 * Builds the text looks for plain buttons and applies two of them to a list of buttons. Each look
 * sets a font, a colour and a centred paragraph style, and they differ in how they treat text that
 * does not fit. The hover look is only handed out; applyAttributesToTextButtons uses the default
 * and alternate ones.
 */
#include "app/controls/OVButtonAttribute.h"

#include "app/controls/OVFont.h"
#include "platform/ui/ParagraphStyle.h"

namespace {

// Shared by the three looks, which differ in their paragraph style only by the line break mode.
ui::ParagraphStyle centred(ui::LineBreakMode mode) {
    ui::ParagraphStyle style;
    style.setAlignment(ui::TextAlignment::Center);
    style.setLineBreakMode(mode);
    return style;
}

} // namespace

ui::TextAttributes OVButtonAttribute::defaultTextButtonAttributes() {
    ui::TextAttributes attributes;
    attributes.font = OVFont::defaultLightFontWithSize(16);
    attributes.foregroundColor = ui::Color::rgb(60.0 / 255.0, 173.0 / 255.0, 79.0 / 255.0);
    attributes.paragraphStyle = centred(ui::LineBreakMode::ByTruncatingTail);
    return attributes;
}

ui::TextAttributes OVButtonAttribute::alternateTextButtonAttributes() {
    ui::TextAttributes attributes;
    attributes.font = OVFont::defaultRegularFontWithSize(19);
    attributes.foregroundColor = ui::Color::whiteColor();
    // This look wraps long text, while the other two cut it at the tail or in the middle.
    attributes.paragraphStyle = centred(ui::LineBreakMode::ByWordWrapping);
    return attributes;
}

ui::TextAttributes OVButtonAttribute::defaultHoverButtonAttributes() {
    ui::TextAttributes attributes;
    attributes.font = OVFont::defaultLightFontWithSize(14);
    attributes.foregroundColor = ui::Color::deviceWhite(1.0, 0.72);
    attributes.paragraphStyle = centred(ui::LineBreakMode::ByTruncatingMiddle);
    return attributes;
}

void OVButtonAttribute::applyAttributesToTextButtons(const std::vector<std::shared_ptr<ui::Button>>& buttons) {
    // Both sets are built once and reused for each button in the list.
    const ui::TextAttributes text = defaultTextButtonAttributes();
    const ui::TextAttributes alternate = alternateTextButtonAttributes();
    for (const auto& button : buttons) {
        // Null entries are skipped, so a caller may pass a list with gaps.
        if (!button) {
            continue;
        }
        // Both plain titles are read before either is replaced, so the fallback works from the
        // text the button came with. A button titled "OK" with no alternate title gets "OK" for
        // both, in the 16 point and the 19 point look.
        std::string title = button->title();
        std::string alternateTitle = button->alternateTitle();
        if (alternateTitle.empty()) {
            alternateTitle = title;
        }
        button->setAttributedTitle(ui::AttributedString(title, text));
        button->setAttributedAlternateTitle(ui::AttributedString(alternateTitle, alternate));
    }
}
