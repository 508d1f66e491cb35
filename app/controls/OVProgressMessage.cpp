#include "app/controls/OVProgressMessage.h"

#include "app/controls/OVThemeColor.h"

#include "platform/ui/Font.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/TextAttributes.h"

ui::AttributedString progressPanelMessage(const std::string& message) {
    ui::TextAttributes attributes;
    attributes.font = ui::Font::systemFont(13);
    attributes.strokeWidth = static_cast<double>(-3.0f);
    // The panels lie over dark overlays and their fields have no light colour of their own: the message takes the
    // light text colour of the product's dark look.
    attributes.foregroundColor = OVThemeColor::settingsText();
    ui::ParagraphStyle centred;
    centred.setAlignment(ui::TextAlignment::Center);
    attributes.paragraphStyle = centred;
    return ui::AttributedString(message, attributes);
}
