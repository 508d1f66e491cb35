/*
 * Takes a user from the push question to delivered notifications and handles their clicks.
 * Starting needs no opt-out and a fully available system-wide state; the stored status then
 * decides between registering, asking through the alerts queue and doing nothing. The desktop's
 * token comes back through the application delegate, is registered with the token server, and only
 * then does receiving start. Because these answers arrive later, mayRegister is asked again at
 * several steps. The service must be owned by a shared_ptr, since the queue and the desktop's
 * handlers reach it through weak_from_this.
 */
#include "app/alerts/OVPushNotificationService.h"

#include "app/alerts/OVAlerts.h"
#include "app/alerts/OVAlertsQueue.h"
#include "app/alerts/OVPushNotificationConfiguration.h"
#include "app/alerts/OVPushNotificationLink.h"
#include "app/alerts/OVUserNotificationCenter.h"
#include "app/alerts/OVUserNotificationCenterDelegate.h"
#include "app/core/OVAppInfo.h"
#include "app/core/OVAppState.h"
#include "app/core/OVRouterBase.h"
#include "app/core/OVServiceLocator.h"
#include "app/core/PluggableApplicationDelegate.h"
#include "app/core/SystemInformation.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/mainwindow/OVAnalyticsManager.h"
#include "app/settings/OVConfig.h"

#include "frameworks/devicekit/LTDeviceInfo.h"
#include "frameworks/pushkit/LTPushNotificationForMac.h"
#include "frameworks/pushkit/LTPushNotificationPayload.h"
#include "frameworks/pushkit/LTRemoteNotificationRegistration.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"

#include <utility>

namespace {

constexpr const char* kLogComponent = "push";
// A launch of the same version as last time (OVAppState::launchTypeForUI).
constexpr int64_t kSameVersionLaunch = 1;
// Sent as the country when none can be determined, so a registration with this value may come from
// a computer whose country is unknown.
constexpr const char* kFallbackCountry = "US";

std::shared_ptr<fnd::UserDefaults> defaults() {
    return fnd::UserDefaults::standardUserDefaults();
}

// Gives null when there is no delegate or it is of another type; the registration handlers then
// call the service directly.
PluggableApplicationDelegate* applicationDelegate() {
    return dynamic_cast<PluggableApplicationDelegate*>(ui::Application::shared().delegate());
}

} // namespace

OVPushNotificationService::OVPushNotificationService() : OVPushNotificationService(Environment{}) {}

OVPushNotificationService::OVPushNotificationService(Environment environment) : environment_(std::move(environment)) {
    if (!environment_.notificationCenter) {
        environment_.notificationCenter = OVUserNotificationCenter::defaultUserNotificationCenter();
    }
    OVServiceLocator::sharedServiceLocator().registerNotificationServiceWithObject(this);
    auto& center = fnd::NotificationCenter::defaultCenter();
    // This observer captures the bare this, so its observation has to end before the object does;
    // the destructor resets it.
    restartSkippedObservation_ = center.addObserver(kRestartSkippedNotification, nullptr, nullptr,
                                                    [this](const Notification&) { beginPushNotificationHandling(); });
    // Nothing else in the program brings the window up for a clicked notification.
    showMainWindowObservation_ =
        center.addObserver(OVUserNotificationCenterDelegate::kShowMainWindowNotification, nullptr, nullptr,
                           [](const Notification&) { OVRouterBase::shared().showMainWindow(); });
}

OVPushNotificationService::~OVPushNotificationService() {
    cancelAskAgain();
    restartSkippedObservation_.reset();
    showMainWindowObservation_.reset();
    OVServiceLocator::sharedServiceLocator().unRegisterNotificationServiceWithObject(this);
    // The delegate goes before the push handler: a click it passed on afterwards would reach
    // ensureRemoteNotificationHandler, which would make a new handler during destruction.
    userNotificationDelegate_.reset();
    remoteNotificationHandler_.reset();
}

void OVPushNotificationService::applicationDidFinishLaunching(const Notification& notification, Completion completion) {
    if (!OVConfig::isNotificationServiceOptedOut()) {
        beginPushNotificationHandling();
        // The delegate must exist and know this service before the launch notification is
        // processed, because the program may have been started by a click on a remote
        // notification. The completion below is called whether or not the user has opted out.
        userNotificationDelegate_ = std::make_unique<OVUserNotificationCenterDelegate>(notificationCenter());
        userNotificationDelegate_->setRemoteNotificationHandler(this);
        userNotificationDelegate_->attemptToProcessUserNotificationFromNotification(notification);
    }
    completion();
}

void OVPushNotificationService::beginPushNotificationHandling() {
    // The restart screen and an opt-in may come at any time; an opted-out user is never registered.
    if (OVConfig::isNotificationServiceOptedOut()) {
        return;
    }
    // The environment's function, when set, stands in for the device manager. In any state but
    // fully available nothing happens here, and a later restart-skipped notification or opt-in
    // tries again.
    const int64_t state = environment_.systemwideState
                              ? environment_.systemwideState()
                              : static_cast<int64_t>(OrvoDeviceManager::shared()->isSystemwideEnabled());
    if (state == kSystemwideFullyAvailable) {
        initiatePushNotificationRegistration();
    }
}

void OVPushNotificationService::initiatePushNotificationRegistration() {
    // The handler is replaced on each pass, before the status is looked at, so one exists even
    // when the user has refused or has yet to answer. Later calls of
    // ensureRemoteNotificationHandler return this one.
    remoteNotificationHandler_ = makeRemoteNotificationHandler();
    const int64_t status = defaults()->integerForKey(kPushNotificationStatusKey);
    if (status == kStatusRefused) {
        return;
    }
    if (status == kStatusAgreed) {
        registerForPushNotification();
        return;
    }
    // The queue is given shared ownership of the alert, which only works if a shared_ptr already
    // owns the service; otherwise lock gives null and the question is dropped with a log entry.
    const std::shared_ptr<OVPushNotificationService> self = weak_from_this().lock();
    if (!self) {
        fnd::Log::error(kLogComponent, "the push question cannot wait in the queue: the service is not shared");
        return;
    }
    // A second start (restart screen, opt-in, the eight hours) must not queue the question twice.
    OVAlertsQueue::sharedAlertQueue().removeWithAlert(self);
    OVAlertsQueue::sharedAlertQueue().addWithAlert(self, {});
}

std::unique_ptr<LTPushNotificationForMac> OVPushNotificationService::makeRemoteNotificationHandler() {
    LTPushConfiguration configuration = environment_.configuration
                                            ? environment_.configuration()
                                            : OVPushNotificationConfiguration::deploymentConfiguration();
    auto handler = std::make_unique<LTPushNotificationForMac>(std::move(configuration));
    handler->setDataSource(this);
    handler->setDelegate(this);
    handler->setAppType(kAppType);
    handler->setEnableLogs(OVConfig::shouldEnableLogs());
    handler->setShouldSendDefaultParameters(false);
    return handler;
}

LTPushNotificationForMac& OVPushNotificationService::ensureRemoteNotificationHandler() {
    if (!remoteNotificationHandler_) {
        remoteNotificationHandler_ = makeRemoteNotificationHandler();
    }
    return *remoteNotificationHandler_;
}

void OVPushNotificationService::registerForPushNotification() {
    // The desktop's answer goes to the application delegate, which tells every service, as the system's would.
    std::weak_ptr<OVPushNotificationService> weak = weak_from_this();
    // The handlers are set before registration is asked for, so they are in place when the answer
    // comes. They are not tied to this object's lifetime, hence the weak pointer: if there is no
    // delegate and the service is gone, the answer is dropped.
    LTRemoteNotificationRegistration::setHandlers({
        [weak](const fnd::Data& token) {
            if (PluggableApplicationDelegate* delegate = applicationDelegate()) {
                delegate->applicationDidRegisterForRemoteNotificationsWithDeviceToken(token);
            } else if (auto self = weak.lock()) {
                self->applicationDidRegisterForRemoteNotificationsWithDeviceToken(token);
            }
        },
        [weak](const fnd::Error& error) {
            if (PluggableApplicationDelegate* delegate = applicationDelegate()) {
                delegate->applicationDidFailToRegisterForRemoteNotificationsWithError(error);
            } else if (auto self = weak.lock()) {
                self->applicationDidFailToRegisterForRemoteNotificationsWithError(error);
            }
        },
    });
    ensureRemoteNotificationHandler().registerForPushNotifications();
}

// Both the stored yes and the absence of an opt-out are needed. It is asked when a token arrives,
// before receiving starts and for each notification received, so an opt-out takes effect even
// while an answer is on its way.
bool OVPushNotificationService::mayRegister() const {
    return defaults()->integerForKey(kPushNotificationStatusKey) == kStatusAgreed &&
           !OVConfig::isNotificationServiceOptedOut();
}

void OVPushNotificationService::applicationDidRegisterForRemoteNotificationsWithDeviceToken(const fnd::Data& token) {
    // A token that arrives after an opt-out or without the user's yes goes nowhere.
    if (!mayRegister()) {
        return;
    }
    LTPushNotificationForMac& handler = ensureRemoteNotificationHandler();
    handler.setDeviceToken(token);
    const int64_t launchType =
        environment_.launchTypeForUI ? environment_.launchTypeForUI() : OVAppState::sharedAppState().launchTypeForUI();
    // A token that is already registered skips registration only on a launch of the same version.
    // After any other launch type it goes through registerDeviceToken again.
    if (handler.isCurrentDeviceTokenRegistered() && launchType == kSameVersionLaunch) {
        startReceivingIfWanted();
        return;
    }
    registerDeviceToken(token);
}

void OVPushNotificationService::registerDeviceToken(const fnd::Data& token) {
    LTPushNotificationForMac& handler = ensureRemoteNotificationHandler();
    handler.setDeviceToken(token);
    handler.setPlatformApplicationArn(OVConfig::pushNotificationappARN());
    // The answer may come after the service is destroyed. The weak copy of alive_ expires with the
    // object, so the callback returns before it touches this.
    std::weak_ptr<bool> alive = alive_;
    handler.registerDeviceTokenIfNeeded([this, alive](bool success, const fnd::Data& registered) {
        // On failure nothing is tracked and receiving does not start; this callback does not try
        // again.
        if (!alive.lock() || !success) {
            return;
        }
        OVAnalyticsManager::sharedManager()->trackDeviceToken(
            LTPushNotificationForMac::stringForDeviceToken(registered));
        OVAnalyticsManager::sharedManager()->trackAPNSToken(registered);
        startReceivingIfWanted();
    });
}

void OVPushNotificationService::startReceivingIfWanted() {
    // The user may have opted out while the registration was under way, so consent is checked once
    // more. A missing handler ends the call here instead of being created.
    if (!mayRegister() || !remoteNotificationHandler_ ||
        !remoteNotificationHandler_->isCurrentDeviceTokenRegistered()) {
        return;
    }
    // Opted in after a launch that was opted out: clicks need their delegate too.
    if (!userNotificationDelegate_) {
        userNotificationDelegate_ = std::make_unique<OVUserNotificationCenterDelegate>(notificationCenter());
        userNotificationDelegate_->setRemoteNotificationHandler(this);
    }
    remoteNotificationHandler_->startReceivingNotifications();
}

void OVPushNotificationService::applicationDidFailToRegisterForRemoteNotificationsWithError(const fnd::Error&) {
    ensureRemoteNotificationHandler().initiateScheduledActivities();
}

// The opt-out setting must already be cleared when this is called, because
// beginPushNotificationHandling returns at once while it is set.
void OVPushNotificationService::optInService() {
    beginPushNotificationHandling();
}

void OVPushNotificationService::optOutService() {
    // The pending timer and the queued question both go, or the user could still be asked after
    // opting out. The stored status is left alone, so someone who agreed earlier is registered on
    // the next opt-in without a new question.
    cancelAskAgain();
    if (const std::shared_ptr<OVPushNotificationService> self = weak_from_this().lock()) {
        OVAlertsQueue::sharedAlertQueue().removeWithAlert(self);
    }
    ensureRemoteNotificationHandler().unRegisterForPushNotifications();
    for (const OVUserNotification& shown : notificationCenter()->deliveredNotifications()) {
        // Only notifications marked by pushNotificationReceived are taken down; the program's
        // local ones stay.
        if (shown.remote) {
            notificationCenter()->removeDeliveredNotification(shown);
        }
    }
}

std::optional<bool> OVPushNotificationService::canShowAlert() {
    const int64_t duration =
        environment_.sessionDuration ? environment_.sessionDuration() : OVAppInfo::appSessionDuration();
    // The comparison is strict: a session exactly as long as the minimum does not allow the
    // question yet.
    return duration > kMinimumSessionDuration;
}

void OVPushNotificationService::showAlertWithInfo(const OVAlertQueueEntry&) {
    const int64_t answer = OVAlerts::OVShowPushNotificationAlert();
    if (answer == kAnswerYes) {
        // Stored before asking for the token, whose answer is checked against it.
        defaults()->setInteger(kPushNotificationStatusKey, kStatusAgreed);
        defaults()->synchronize();
        registerForPushNotification();
        return;
    }
    if (answer == kAnswerNever) {
        defaults()->setInteger(kPushNotificationStatusKey, kStatusRefused);
        defaults()->synchronize();
        return;
    }
    // Any answer other than yes or never means later. The status is not written, so the question
    // can return when the timer fires or at the next start. Cancelling first keeps at most one
    // timer pending.
    cancelAskAgain();
    std::weak_ptr<bool> alive = alive_;
    // The timer fires once and goes back through initiatePushNotificationRegistration, which reads
    // the status afresh and queues the question only if it is still unanswered.
    askAgainTimer_ = fnd::Timer::make(kAskAgainInterval, false, [this, alive](fnd::Timer&) {
        if (alive.lock()) {
            initiatePushNotificationRegistration();
        }
    });
    askAgainTimer_->setTolerance(kAskAgainTolerance);
    fnd::RunLoop::main().addTimer(askAgainTimer_, fnd::kDefaultRunLoopMode);
}

bool OVPushNotificationService::isAskAgainPending() const {
    return askAgainTimer_ && askAgainTimer_->isValid();
}

void OVPushNotificationService::cancelAskAgain() {
    if (askAgainTimer_) {
        askAgainTimer_->invalidate();
        askAgainTimer_.reset();
    }
}

fnd::Value OVPushNotificationService::pushNotificationInfo(const LTPushNotificationForMac&) {
    // The product's own facts go with every registration; the computer's only with the user's analytics consent.
    const bool analyticsAllowed = !OVConfig::isAnalyticsServiceOptedOut();
    // The last five entries start out empty or 0 and are filled below only with analytics consent,
    // so the dictionary has the same keys either way.
    fnd::Dictionary facts{
        {kProductIdKey, fnd::Value(currentBundleIdentifier().value_or(""))},
        {kMacSerialKey, fnd::Value(currentPlatformUUID())},
        {kProductNameKey, fnd::Value(currentBundleName().value_or(""))},
        {kProductVersionKey, fnd::Value(currentShortVersionString().value_or(""))},
        {kEnvironmentKey, fnd::Value(OVConfig::pushNotificationAPNSEnvironmentValue())},
        {kSystemModelKey, fnd::Value("")},
        {kSystemOSKey, fnd::Value("")},
        {kCountryKey, fnd::Value("")},
        {kCountryNameKey, fnd::Value("")},
        {kTimezoneKey, fnd::Value(int64_t{0})},
    };
    if (analyticsAllowed) {
        const OperatingSystemVersion os = currentOperatingSystemVersion();
        const std::string country = LTDeviceInfo::countryCode().value_or(kFallbackCountry);
        facts[kSystemModelKey] = fnd::Value(currentHardwareModel());
        // Major 14, minor 5 and patch 0 give "14.5.0"; the patch is written even when it is 0.
        facts[kSystemOSKey] =
            fnd::Value(std::to_string(os.major) + "." + std::to_string(os.minor) + "." + std::to_string(os.patch));
        facts[kCountryKey] = fnd::Value(country);
        facts[kCountryNameKey] = fnd::Value(fnd::Locale::englishRegionName(country).value_or(""));
        facts[kTimezoneKey] = fnd::Value(LTDeviceInfo::timeZone());
    }
    return fnd::Value(std::move(facts));
}

// Returns true only if something was opened: a web page the opener accepted, or one of the own
// pages. A failed opener and a refused link both give false, each with its own log entry.
bool OVPushNotificationService::pushNotificationUrlToOpen(const std::string& url) {
    switch (OVPushNotificationLink::classify(url)) {
    case OVPushNotificationLink::Kind::WebPage: {
        sys::UrlOpener opener(environment_.urlOpener);
        const fnd::Status opened = opener.openURL(url);
        if (!opened) {
            fnd::Log::error(kLogComponent,
                            "a notification's web page did not open: " + opened.error().localizedDescription());
        }
        return opened.ok();
    }
    // The program's own pages open here rather than through the desktop, which would start a second instance
    // only to hand the link back.
    case OVPushNotificationLink::Kind::SettingsPage:
        // The main window is brought up first, then the page is opened.
        OVRouterBase::shared().showMainWindow();
        OVRouterBase::shared().openSettingsPage();
        return true;
    case OVPushNotificationLink::Kind::AboutPage:
        OVRouterBase::shared().showMainWindow();
        OVRouterBase::shared().openAboutPage();
        return true;
    case OVPushNotificationLink::Kind::Refused:
        break;
    }
    // The link itself stays out of the log: it comes from outside and may carry anything.
    fnd::Log::info(kLogComponent, "a notification's link was not opened: it is neither a web page nor a page of ours");
    return false;
}

void OVPushNotificationService::pushNotificationReceived(const LTPushNotificationPayload& payload) {
    if (!mayRegister()) {
        return;
    }
    OVUserNotification notification;
    notification.title = payload.title;
    notification.informativeText = payload.body;
    // The payload's userInfo travels with the notification because a click hands it back to the
    // push handler, possibly much later. The remote mark is what optOutService looks for when it
    // clears notifications.
    notification.userInfo = payload.userInfo();
    notification.remote = true;
    notificationCenter()->deliverNotification(notification);
}

bool OVPushNotificationService::handleActivationOfRemoteUserNotification(const OVUserNotification& notification) {
    // A click can arrive before registration has made a handler, for example when the system-wide
    // state was not fully available at launch, so one is created on demand.
    return ensureRemoteNotificationHandler().handleRemoteNotificationWithInfo(notification.userInfo);
}

std::shared_ptr<OVUserNotificationCenter> OVPushNotificationService::notificationCenter() {
    return environment_.notificationCenter;
}
