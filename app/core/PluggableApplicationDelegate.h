#pragma once

#include "app/core/ApplicationService.h"

#include "platform/foundation/Value.h"
#include "platform/ui/ApplicationDelegate.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The base of the application delegate: an ordered list of application services that it starts strictly one after
// another at launch and tells, in list order, at termination. It also keeps the browser extension's callback
// information across launches: only the requests OVWebExtensionCallbackFilter lets through are read, kept and
// stored. Main thread only; a service's completion may arrive on any thread and is moved to
// the main queue.
class PluggableApplicationDelegate : public ui::ApplicationDelegate {
public:
    using ServiceList = std::vector<std::shared_ptr<ApplicationService>>;
    using StartAction = std::function<void(const Notification&)>;

    static constexpr const char* kWebExtensionCallbackInfoKey = "WebExtensionCallbackInfo";
    static constexpr const char* kBrowserStateKey = "BrowserState";
    static constexpr const char* kQuillmarkInfoKey = "QuillmarkInfo";
    static constexpr const char* kQuillmarkDelayIntervalKey = "QuillmarkDelayInterval";
    static constexpr const char* kTavoliVendorInfoKey = "TavoliVendorInfo";
    static constexpr const char* kWebExtensionCallbackHost = "enableSettings";
    // The service that replays the pending callback when it starts; from then on links go to the inter-application
    // notifications instead, which it observes.
    static constexpr const char* kWebExtensionServiceName = "OVWebExtensionAdonService";

    PluggableApplicationDelegate();
    ~PluggableApplicationDelegate() override;
    PluggableApplicationDelegate(const PluggableApplicationDelegate&) = delete;
    PluggableApplicationDelegate& operator=(const PluggableApplicationDelegate&) = delete;

    // The services to run, in start order. Called once, when the list is first needed.
    virtual ServiceList services() { return {}; }
    // The list, built from services() on first need and fixed from then on.
    const ServiceList& serviceList();

    bool shouldShowMainWinow() const { return shouldShowMainWinow_; }
    void setShouldShowMainWinow(bool show) { shouldShowMainWinow_ = show; }
    const fnd::Dictionary& webExtensionCallbackInfo() const { return webExtensionCallbackInfo_; }
    void setWebExtensionCallbackInfo(fnd::Dictionary info) { webExtensionCallbackInfo_ = std::move(info); }

    // Launch: takes over the browser extension's stored callback information, defines the processor kind, then
    // starts the chain (through the partner start gate in the partner editions).
    void applicationDidFinishLaunching(const Notification& notification) override;
    virtual void startServiceChain(const Notification& notification);
    // Runs the chain from `index`.
    virtual void launchService(size_t index, const Notification& notification);
    // The partner editions' start gate: calls `start` at once, later (the stored delay) or, in the cases the gate
    // cannot decide, at once as well, so that the program never stays without its services.
    void beginPartnerEditionLaunch(const Notification& notification, StartAction start);
    // Whether every service has completed its launch step.
    bool isServiceChainComplete() const { return chainComplete_; }
    // Whether the launch step of the service at `index` has been started.
    bool hasStartedService(size_t index) const;

    // Termination: every service whose launch step ran is told, in list order; then the last state is saved. A
    // service that never began is not ended.
    void applicationWillTerminate(const Notification& notification) override;
    ui::TerminateReply applicationShouldTerminate(ui::Application& application) override;
    bool applicationShouldHandleReopen(ui::Application& application, bool hasVisibleWindows) override;
    void applicationOpenFiles(ui::Application& application, const std::vector<std::string>& paths) override;
    // Until the callback service has started (or, without one, until the chain is complete): reads the browser
    // extension's callback from the first URL whose host is "enableSettings" into the pending information. From then
    // on: hands every URL to the inter-application notifications. Once those install the application's URL handler,
    // links no longer come here.
    void applicationOpenURLs(ui::Application& application, const std::vector<std::string>& urls) override;

    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(const fnd::Data& token);
    void applicationDidReceiveRemoteNotification(const fnd::Value& userInfo);
    void applicationDidFailToRegisterForRemoteNotificationsWithError(const fnd::Error& error);

protected:
    // The reopen answer of the base: shows the main window once launched, otherwise remembers the request.
    bool handleReopen();

private:
    bool isCallbackServiceRunning() const;

    std::optional<ServiceList> services_;
    std::vector<bool> started_;
    bool chainComplete_ = false;
    bool shouldShowMainWinow_ = false;
    fnd::Dictionary webExtensionCallbackInfo_;
    // Completions and delayed starts hold this weakly: once the delegate is gone they do nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
