/*
 * Gives windows, buttons, titles and labels the shared look of the install flow. The functions
 * write to the object they are given, or return a new string, and keep no state between calls.
 */
#include "app/devicespanels/OVInstallWindowStyle.h"

#include "app/controls/OVSmallStrokeButton.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

void applyInstallWindowStyle(ui::Window& window, ui::Color background) {
    window.setMovableByWindowBackground(true);
    window.setTitlebarAppearsTransparent(true);
    window.setTitleVisibility(ui::Window::TitleVisibility::Hidden);
    // ORed in, so the bits the window was made with stay: 0x8104 adds 0x8000, 0x100 and 0x4.
    window.setStyleMask(window.styleMask() | OVInstallWindowStyle::kAddedStyleMask);
    // A window may have no zoom button, and the rest of the style still applies then.
    if (ui::View* zoom = window.standardWindowButton(ui::Window::ButtonKind::Zoom)) {
        zoom->setHidden(true);
    }
    window.setBackgroundColor(background);
}

std::string OVInstallWindowStyle::localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

ui::AttributedString OVInstallWindowStyle::centredTitle(const std::string& text, ui::Color color, const ui::Font& font,
                                                        std::optional<ui::Color> underline) {
    ui::ParagraphStyle paragraph;
    paragraph.setAlignment(ui::TextAlignment::Center);
    paragraph.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    ui::TextAttributes attributes;
    attributes.font = font;
    attributes.foregroundColor = color;
    attributes.paragraphStyle = paragraph;
    // The colour alone switches the underline on; without one, neither underline attribute is set.
    if (underline) {
        attributes.underlineStyle = ui::TextAttributes::kUnderlineStyleSingle;
        attributes.underlineColor = *underline;
    }
    return ui::AttributedString(text, attributes);
}

void OVInstallWindowStyle::styleButton(OVSmallStrokeButton& button, const ui::AttributedString& title, bool filled) {
    button.setAttributedTitle(title);
    button.setStrokeColor(kButtonBlue);
    // When `filled` is false the fill is left as it was, not cleared, so a button filled earlier
    // keeps its colour.
    if (filled) {
        button.setFillColor(kButtonBlue);
    }
    button.setCornerRadius(kButtonCornerRadius);
}

void OVInstallWindowStyle::setLine(ui::TextField& label, std::string_view key, const ui::Font& font, ui::Color color) {
    label.setFont(font);
    label.setTextColor(color);
    label.setStringValue(localized(key));
}
