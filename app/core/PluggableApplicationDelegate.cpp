/*
 * Starts the services of a list one after another, each once the one before it has completed, and
 * passes application events on to them. Launch first takes up a browser callback stored by an
 * earlier run, then may wait out a partner edition's delay before the chain begins. A callback URL
 * that arrives before the callback service has started is held in webExtensionCallbackInfo_, and
 * what that field holds at termination is stored for the next launch. The service list and
 * started_ are built together and share their indexes.
 */
#include "app/core/PluggableApplicationDelegate.h"

#include "app/core/LTInterAppNotificationService.h"
#include "app/core/OVAppStateRegistry.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/core/OVRouterBase.h"
#include "app/core/OVUtilities.h"
#include "app/core/OVWebExtensionCallbackFilter.h"
#include "app/settings/OVConfig.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <atomic>
#include <charconv>

namespace {

constexpr const char* kLogComponent = "PluggableApplicationDelegate";

// The whole text as a number of seconds; nothing when any of it is not part of the number.
std::optional<double> secondsFromText(const std::string& text) {
    double seconds = 0;
    const char* end = text.data() + text.size();
    // from_chars ignores the locale and accepts neither leading spaces nor a plus sign. "2.5"
    // gives 2.5, while "2.5s" stops at the "s", short of the end, and gives nothing.
    const auto [at, error] = std::from_chars(text.data(), end, seconds);
    if (text.empty() || error != std::errc() || at != end) {
        return std::nullopt;
    }
    return seconds;
}

} // namespace

PluggableApplicationDelegate::PluggableApplicationDelegate() = default;
PluggableApplicationDelegate::~PluggableApplicationDelegate() = default;

const PluggableApplicationDelegate::ServiceList& PluggableApplicationDelegate::serviceList() {
    // Built on first use and then kept, since events may ask for the list before launch. started_
    // is sized in the same step, so an index valid for one is valid for the other.
    if (!services_) {
        services_ = services();
        started_.assign(services_->size(), false);
    }
    return *services_;
}

bool PluggableApplicationDelegate::hasStartedService(size_t index) const {
    // started_ is empty until the list is built, so the bounds check also covers a question asked
    // before launch.
    return index < started_.size() && started_[index];
}

void PluggableApplicationDelegate::applicationDidFinishLaunching(const Notification& notification) {
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    const fnd::Value stored = defaults->object(kWebExtensionCallbackInfoKey);
    if (!stored.isNull()) {
        // Whatever was stored is read once: what the filter refuses is not left behind for later launches either.
        defaults->removeObject(kWebExtensionCallbackInfoKey);
        // Assigned only when something survives, so a callback already received by URL is not
        // replaced by an empty dictionary.
        if (fnd::Dictionary acting = OVWebExtensionCallbackFilter::filtered(stored); !acting.empty()) {
            webExtensionCallbackInfo_ = std::move(acting);
        }
    }
    OVUtilities::defineAppleSiliconSystemState();
    // Without a partner delay the first service starts inside this call, so the pending callback
    // has to be in place before it.
    startServiceChain(notification);
}

void PluggableApplicationDelegate::startServiceChain(const Notification& notification) {
    // Holds a plain this; the delayed path checks alive_ before it calls the action.
    StartAction start = [this](const Notification& note) { launchService(0, note); };
    if (OVConfig::isQuillmarkBuild() || OVConfig::isTavoliBuild()) {
        beginPartnerEditionLaunch(notification, std::move(start));
    } else {
        start(notification);
    }
}

void PluggableApplicationDelegate::launchService(size_t index, const Notification& notification) {
    const ServiceList& list = serviceList();
    // The index after the last service ends the chain: with three services, the completion of
    // index 2 calls this with 3.
    if (index >= list.size()) {
        chainComplete_ = true;
        // A reopen during launch was only noted by handleReopen; the window it asked for is shown
        // now that every service has completed.
        if (shouldShowMainWinow_) {
            OVRouterBase::shared().showMainWindow();
            shouldShowMainWinow_ = false;
        }
        return;
    }
    const std::shared_ptr<ApplicationService> service = list[index];
    // Set before the service is called, so one that is still starting is told of termination and
    // already counts in isCallbackServiceRunning.
    started_[index] = true;
    // A completion counts once: a second call would start every later service again.
    auto called = std::make_shared<std::atomic<bool>>(false);
    // A service may hold its completion for longer than this delegate exists. The weak pointer
    // lets a late call notice that and stop before it touches any member.
    std::weak_ptr<int> alive = alive_;
    ApplicationService::Completion completion = [this, alive, called, index, notification,
                                                 name = std::string(service->serviceName())] {
        // Completions may arrive on different threads, and the atomic exchange lets exactly one of
        // them see false and carry on.
        if (called->exchange(true)) {
            fnd::Log::writef(fnd::LogLevel::Error, kLogComponent, "%s completed again; ignored", name.c_str());
            return;
        }
        auto next = [this, alive, index, notification] {
            if (alive.lock()) {
                launchService(index + 1, notification);
            }
        };
        // On the main thread the next service starts directly, within this call. From another
        // thread the step is queued, so that the list and started_ are not changed off the main
        // thread.
        if (fnd::DispatchQueue::isMainThread()) {
            next();
        } else {
            fnd::DispatchQueue::main()->async(std::move(next));
        }
    };
    service->applicationDidFinishLaunching(notification, std::move(completion));
}

void PluggableApplicationDelegate::beginPartnerEditionLaunch(const Notification& notification, StartAction start) {
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    if (OVConfig::isQuillmarkBuild()) {
        const fnd::Value info = defaults->object(kQuillmarkInfoKey);
        const fnd::Value* delay = info.isDictionary() ? info.find(kQuillmarkDelayIntervalKey) : nullptr;
        const std::optional<double> seconds = delay ? secondsFromText(delay->stringValue()) : std::nullopt;
        // A delay that is missing, is not wholly a number or is not above zero starts the chain at
        // once and leaves the stored information as it was.
        if (!seconds || *seconds <= 0) {
            start(notification);
            return;
        }
        std::weak_ptr<int> alive = alive_;
        fnd::DispatchQueue::main()->after(*seconds, [alive, info, notification, start = std::move(start)] {
            if (!alive.lock()) {
                return;
            }
            fnd::Value remaining = info;
            // Only the delay entry is removed, so the wait happens once and the next launch starts
            // directly. The rest of the information is written back before any service starts.
            remaining.erase(kQuillmarkDelayIntervalKey);
            fnd::UserDefaults::standardUserDefaults()->setObject(kQuillmarkInfoKey, remaining);
            start(notification);
        });
        return;
    }
    // The Tavoli edition starts at once, with or without its vendor information.
    start(notification);
}

void PluggableApplicationDelegate::applicationWillTerminate(const Notification& notification) {
    const ServiceList& list = serviceList();
    for (size_t i = 0; i < list.size(); ++i) {
        // Services that were never launched are skipped. Quitting while index 2 of five is still
        // starting notifies 0, 1 and 2.
        if (started_[i]) {
            list[i]->applicationWillTerminate(notification);
        }
    }
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    defaults->setBool(kBrowserStateKey, false);
    // Filtered again on the way out, so that only acting requests reach the defaults. When none is
    // left, nothing is written under the key.
    if (fnd::Dictionary acting = OVWebExtensionCallbackFilter::filtered(fnd::Value(webExtensionCallbackInfo_));
        !acting.empty()) {
        defaults->setDictionary(kWebExtensionCallbackInfoKey, acting);
    }
    // Comes last so that it covers both writes above.
    defaults->synchronize();
}

ui::TerminateReply PluggableApplicationDelegate::applicationShouldTerminate(ui::Application&) {
    if (!OVDefaults::sharedDefaults()->isUpdateInProgress()) {
        return ui::TerminateReply::Now;
    }
    const auto& question = OVCoreEnvironment::current().updateInProgressQuestion;
    // With no question installed the answer counts as yes; only a question that returns false
    // cancels the quit.
    return !question || question() ? ui::TerminateReply::Now : ui::TerminateReply::Cancel;
}

bool PluggableApplicationDelegate::handleReopen() {
    if (OVAppStateRegistry::appStateRegistry().hasLaunched()) {
        OVRouterBase::shared().showMainWindow();
    } else {
        // Kept until launchService reaches the end of the list, which shows the window and clears
        // the flag.
        shouldShowMainWinow_ = true;
    }
    return true;
}

bool PluggableApplicationDelegate::applicationShouldHandleReopen(ui::Application&, bool) {
    return handleReopen();
}

void PluggableApplicationDelegate::applicationOpenFiles(ui::Application&, const std::vector<std::string>& paths) {
    // Goes to the whole list, started or not, unlike termination; a service may therefore get
    // paths before its launch call.
    for (const auto& service : serviceList()) {
        service->applicationOpenFiles(paths);
    }
}

bool PluggableApplicationDelegate::isCallbackServiceRunning() const {
    // Once the chain is complete this is true even if the list has no service of that name.
    if (chainComplete_) {
        return true;
    }
    // Before launch the list may not be built yet, and nothing in it has started.
    if (!services_) {
        return false;
    }
    for (size_t i = 0; i < services_->size(); ++i) {
        // A service counts from the moment its launch call is made, not from its completion.
        if (started_[i] && (*services_)[i]->serviceName() == kWebExtensionServiceName) {
            return true;
        }
    }
    return false;
}

void PluggableApplicationDelegate::applicationOpenURLs(ui::Application&, const std::vector<std::string>& urls) {
    // A pending callback is replayed only when the service starts: one parsed later would wait for the next launch.
    if (isCallbackServiceRunning()) {
        LTInterAppNotificationService::shared().didTriggerURLSchemeEvents(urls);
        return;
    }
    for (const std::string& url : urls) {
        if (!OVWebExtensionCallbackFilter::isCallbackURL(url)) {
            continue;
        }
        // Nothing is overwritten when the filter leaves nothing, so a callback held from an
        // earlier call stays.
        if (fnd::Dictionary acting = OVWebExtensionCallbackFilter::parametersFromURL(url); !acting.empty()) {
            webExtensionCallbackInfo_ = std::move(acting);
        }
        // The first callback URL ends the search even if it yielded nothing: given one with
        // "eq=Rock" and then one with "3D=on", the second is not looked at.
        return;
    }
}

void PluggableApplicationDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(const fnd::Data& token) {
    // Like opened files, the three remote notification events go to every service in list order,
    // and the list is built here if no one has asked for it yet.
    for (const auto& service : serviceList()) {
        service->applicationDidRegisterForRemoteNotificationsWithDeviceToken(token);
    }
}

void PluggableApplicationDelegate::applicationDidReceiveRemoteNotification(const fnd::Value& userInfo) {
    for (const auto& service : serviceList()) {
        service->applicationDidReceiveRemoteNotification(userInfo);
    }
}

void PluggableApplicationDelegate::applicationDidFailToRegisterForRemoteNotificationsWithError(
    const fnd::Error& error) {
    for (const auto& service : serviceList()) {
        service->applicationDidFailToRegisterForRemoteNotificationsWithError(error);
    }
}
