/*
 * Connects the parts of the program that need a notice with the classes that build one. Installing
 * creates no notice; it stores functions that the core, the effects, the router and the
 * voice-isolation monitor call later. The factories written out here build a controller, give it
 * the caller's close callback and return it, directly or wrapped, as the type the caller knows.
 * Showing is left to the caller, except for the voice-isolation notice, which is shown at once.
 * The last step tells notices which window decides their display.
 */
#include "app/alerts/OVNoticesStartup.h"

#include "app/alerts/OVDevicePermissionDeniedAlert.h"
#include "app/alerts/OVEffectInterruptNotificationHandler.h"
#include "app/alerts/OVNoticeWindowController.h"
#include "app/alerts/OVNotifictaionWindowController.h"
#include "app/alerts/OVRouterDeviceNotice.h"
#include "app/alerts/OVUnsupportedDriverNotificationController.h"
#include "app/alerts/OVUnsupportedFXNotificationController.h"
#include "app/alerts/OVUnsupportedMicmodeNotificationController.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/devices/OVVoiceIsolaitonMonitorService.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/mainwindow/OVRouter.h"
#include "app/mainwindow/OVRouterEnvironment.h"

#include <memory>
#include <utility>

namespace {

// The router's view of the unsupported-driver notice window.
class RouterUnsupportedDriverNotice : public OVUnsupportedDriverNotice {
public:
    // Takes a share in the controller, so the notice stays alive at least as long as the router
    // holds this object.
    explicit RouterUnsupportedDriverNotice(std::shared_ptr<OVUnsupportedDriverNotificationController> notice)
        : notice_(std::move(notice)) {}
    void showNotice() override { notice_->showNotice(); }

private:
    // Dropping this object gives up its share in the notice as well.
    std::shared_ptr<OVUnsupportedDriverNotificationController> notice_;
};

} // namespace

void OVNoticesStartup::install() {
    // The shared handler is looked up when an interruption is reported, not during installation.
    // The same function serves both the core and the effects, so either one leads to the same
    // handler.
    const auto showInterruptNotice = [] { OVEffectInterruptNotificationHandler::shared()->showInterruptNotice(); };
    OVCoreEnvironment::setEffectInterruptNotice(showInterruptNotice);
    OVEffectsEnvironment::setShowInterruptNotice(showInterruptNotice);
    OVEffectsEnvironment::setMakeUnsupportedFXNotice(
        [](const std::string& infoMessage, bool showSuppressionButton,
           std::function<void()> didHide) -> std::shared_ptr<OVEffectsNotice> {
            // The message and the choice of suppression button are set before the notice is handed
            // over, so they are in place by the time the caller shows it.
            auto notice = std::make_shared<OVUnsupportedFXNotificationController>();
            notice->setInfoMessage(infoMessage);
            notice->setShowSuppressionButton(showSuppressionButton);
            notice->setNoticeDidClose(std::move(didHide));
            return notice;
        });
    OVRouterEnvironment::setMakeDeviceNotice([](std::function<void()> dismissed) -> std::shared_ptr<OVDeviceNotice> {
        auto notice = std::make_shared<OVNotifictaionWindowController>();
        // The callback goes to the controller itself, not to the wrapper, because it is the
        // controller that knows when the window has closed.
        notice->setNoticeDidClose(std::move(dismissed));
        return std::make_shared<OVRouterDeviceNotice>(std::move(notice));
    });
    OVRouterEnvironment::setMakePermissionNotice(
        [](bool deniedFromAlert, std::function<void()> closed) -> std::shared_ptr<OVPermissionNotice> {
            return std::make_shared<OVDevicePermissionDeniedAlert>(deniedFromAlert, std::move(closed));
        });
    OVRouterEnvironment::setMakeUnsupportedDriverNotice(
        [](std::function<void()> closed) -> std::shared_ptr<OVUnsupportedDriverNotice> {
            // The controller is wrapped because the router expects an OVUnsupportedDriverNotice;
            // the wrapper forwards the one call of that interface defined here.
            auto notice = std::make_shared<OVUnsupportedDriverNotificationController>();
            notice->setNoticeDidClose(std::move(closed));
            return std::make_shared<RouterUnsupportedDriverNotice>(std::move(notice));
        });
    OVVoiceIsolaitonMonitorService::setNoticePresenter(
        OVVoiceIsolaitonMonitorService::NoticePresenter([](std::function<void()> closed) -> std::shared_ptr<void> {
            auto notice = std::make_shared<OVUnsupportedMicmodeNotificationController>();
            notice->setNoticeDidClose(std::move(closed));
            // Shown here because the monitor gets back only an untyped pointer, through which it
            // could not call showNotice. That pointer serves to hold the notice, and it still
            // destroys the object as its real type.
            notice->showNotice();
            return notice;
        }));
    // Notices go to the display of the router's main window; no router is made for the asking.
    OVNoticeWindowController::setMainWindowSource([]() -> std::shared_ptr<ui::Window> {
        // A shared router of another type gives no main window, and noticeScreenFrame then falls
        // back to the primary display.
        if (auto* router = dynamic_cast<OVRouter*>(&OVRouterBase::shared())) {
            return router->getAppWindow();
        }
        return nullptr;
    });
}
