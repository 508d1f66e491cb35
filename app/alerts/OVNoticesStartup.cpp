#include "app/alerts/OVNoticesStartup.h"

#include "app/alerts/OVEffectInterruptNotificationHandler.h"
#include "app/alerts/OVUnsupportedFXNotificationController.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/effects/OVEffectsEnvironment.h"

#include <memory>
#include <utility>

void OVNoticesStartup::install() {
    const auto showInterruptNotice = [] { OVEffectInterruptNotificationHandler::shared()->showInterruptNotice(); };
    OVCoreEnvironment::setEffectInterruptNotice(showInterruptNotice);
    OVEffectsEnvironment::setShowInterruptNotice(showInterruptNotice);
    OVEffectsEnvironment::setMakeUnsupportedFXNotice(
        [](const std::string& infoMessage, bool showSuppressionButton,
           std::function<void()> didHide) -> std::shared_ptr<OVEffectsNotice> {
            auto notice = std::make_shared<OVUnsupportedFXNotificationController>();
            notice->setInfoMessage(infoMessage);
            notice->setShowSuppressionButton(showSuppressionButton);
            notice->setNoticeDidClose(std::move(didHide));
            return notice;
        });
}
