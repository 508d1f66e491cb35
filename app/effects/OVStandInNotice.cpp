/*
 * Logs a notice's showing and closing in place of a window; once hidden it cannot be shown again,
 * and hiding it before it was shown still runs the closing step.
 */
#include "app/effects/OVStandInNotice.h"

#include "platform/foundation/Log.h"

#include <utility>

namespace {
constexpr const char* kLogComponent = "effects";
}

OVStandInNotice::OVStandInNotice(std::string message, std::function<void()> didHide)
    : message_(std::move(message)), didHide_(std::move(didHide)) {}

void OVStandInNotice::showNotice() {
    if (closed_ || shown_) {
        return;
    }
    shown_ = true;
    fnd::Log::info(kLogComponent, "notice shown: " + message_);
}

void OVStandInNotice::hideNotice() {
    if (closed_) {
        return;
    }
    // Set before the closing step runs, so a hideNotice call made from inside that step returns at
    // once.
    closed_ = true;
    shown_ = false;
    fnd::Log::info(kLogComponent, "notice closed: " + message_);
    // The step may drop the owner's reference to this notice.
    const auto self = weak_from_this().lock();
    if (auto didHide = std::move(didHide_)) {
        didHide();
    }
}
