#include "app/controls/OVProgressMessage.h"

#include "platform/ui/Font.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/TextAttributes.h"

ui::AttributedString progressPanelMessage(const std::string& message) {
    ui::TextAttributes attributes;
    attributes.font = ui::Font::systemFont(13);
    attributes.strokeWidth = static_cast<double>(-3.0f);
    ui::ParagraphStyle centred;
    centred.setAlignment(ui::TextAlignment::Center);
    attributes.paragraphStyle = centred;
    return ui::AttributedString(message, attributes);
}
