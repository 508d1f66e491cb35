#include "app/updates/OVUpdatesStartup.h"

#include "app/alerts/OVAlerts.h"
#include "app/core/AppDelegate.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/updates/OVUpdateController.h"
#include "app/updates/OVUpdateHandler.h"
#include "app/updates/OVUpdateService.h"

#include "platform/ui/ClassRegistry.h"

#include <memory>

namespace {

// The answer of the update-in-progress question that quits.
constexpr int64_t kQuitAnswer = 1;

} // namespace

void OVUpdatesStartup::install() {
    AppDelegate::setServiceFactory(OVUpdateService::kServiceName, [] { return std::make_shared<OVUpdateService>(); });
    ui::ClassRegistry::registerClass("OVUpdateController", [] { return OVUpdateController::shared(); });
    // Automatic answers that offer a version ask the same question as the menu's check; the handler is made by the
    // launch chain's service, so the link is made when it is.
    OVUpdateHandler::setUpdateAvailableLink(
        [](const fnd::Dictionary& answer) { OVUpdateController::shared()->offerUpdate(answer); });
    // Quitting mid-update cancels a download, and waits for an install that is swapping files to end whole.
    OVCoreEnvironment::setUpdateInProgressQuestion([] {
        if (OVAlerts::showUpdateInProgressAlert() != kQuitAnswer) {
            return false;
        }
        OVUpdateController::shared()->quitDuringUpdate();
        return true;
    });
}
