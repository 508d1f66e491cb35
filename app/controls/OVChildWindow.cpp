/*
 * Picks the field editor by the type of the client that asks for it. Segment fields share one
 * editor held by the window, so its look is set up once.
 */
#include "app/controls/OVChildWindow.h"

#include "app/controls/OVCustomTextSegment.h"

#include "platform/ui/Cell.h"

std::shared_ptr<ui::TextView> OVChildWindow::fieldEditor(bool create, ui::ActionTarget* client) {
    // A null client fails the cast too and gets the base window's editor.
    if (!dynamic_cast<OVCustomTextSegment*>(client)) {
        return ui::Window::fieldEditor(create, client);
    }
    if (!otpFieldEditor_) {
        otpFieldEditor_ = std::make_shared<OVOTPFieldEditor>();
        otpFieldEditor_->setFocusRingType(ui::FocusRingType::None);
        otpFieldEditor_->setTextContainerInset({0, 6});
        otpFieldEditor_->setFieldEditor(true);
        otpFieldEditor_->setInsertionPointColor(ui::Color::whiteColor());
    }
    return otpFieldEditor_;
}
