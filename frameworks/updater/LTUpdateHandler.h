#pragma once

#include "frameworks/updater/LTAppInstaller.h"
#include "frameworks/updater/LTDownloader.h"
#include "frameworks/updater/LTUpdateVerification.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpSessionConfiguration.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class LTCommunicationManager;
class LTCommunicationResponse;
namespace fnd {
class Bundle;
class Timer;
class UserDefaults;
} // namespace fnd

// Request keys.
inline constexpr const char* kLTAppUpdate_AppIdentifier = "AppIdentifier";
inline constexpr const char* kLTAppUpdate_AppVersion = "AppVersion";
inline constexpr const char* kLTAppUpdate_AppName = "AppName";
inline constexpr const char* kLTRequestType = "RequestType";
inline constexpr const char* kLTAppUpdate_AppType = "AppType";
// Answer keys.
inline constexpr const char* kLTAppUpdate_UpdateAvailability = "ResponseStatus";
inline constexpr const char* kLTAppUpdate_ApplicationVersionAvailable = "AppVersionAvailable";
inline constexpr const char* kLTAppUpdate_ApplicationDownloadURL = "DownloadURL";
inline constexpr const char* kLTAppUpdate_ReleaseNotes = "ReleaseNotes";
inline constexpr const char* kLTAppUpdate_DownloadSHA256 = "DownloadSHA256";
inline constexpr const char* kLTAppUpdate_DownloadSignature = "DownloadSignature";
// Info keys of the checked bundle.
inline constexpr const char* kLTAppBunldeVersion = "CFBundleVersion";
inline constexpr const char* kLTAppBunldeProductName = "CFBundleName";
// Defaults keys.
inline constexpr const char* kLTAppUpdate_SkipThisVersion = "LTAppUpdate_SkipThisVersion";
inline constexpr const char* kLTUpdateLastCheckTime = "LTUpdateLastCheckTime";
inline constexpr int kLTUpdateTaskIdentifier = 3000;
// Longest automatic timer period, seconds; the same in test mode.
inline constexpr float kUpdateInterval = 900.0f;
inline constexpr float kUpdateTestInterval = 15.0f;
// Where the maker's testers put an answer to simulate an update, under the home folder (test builds only).
inline constexpr const char* kLTUpdateTestAnswerFile = "Desktop/FramlyUpdate/FramlyUpdateInfo.plist";

// Asks the update service whether a newer version exists, on demand and on a timer of the process clock, remembers
// when it last asked and which version the user skips, and starts the download and installation of a new build.
// Everything runs on the main thread: callers, timers and answers.
class LTUpdateHandler : public std::enable_shared_from_this<LTUpdateHandler> {
    struct Key {};

public:
    static constexpr uint64_t kDefaultCheckInterval = 18000;
    // Seconds from start-up monitoring to the start-up test.
    static constexpr double kStartUpDelay = 60.0;
    // Statuses of a check: 1 an update is available; 2 the check failed (the error says why); otherwise the
    // service's "ResponseStatus" as sent (0 when the answer has none).
    static constexpr uint64_t kStatusUpdateAvailable = 1;
    static constexpr uint64_t kStatusFailed = 2;

    using CompletionHandler = std::function<void(uint64_t status, const std::optional<fnd::Dictionary>& answer,
                                                 const std::optional<fnd::Error>& error)>;
    using InstallCompletion = std::function<void(const LTAppInstaller::Outcome& outcome)>;

    // Test mode off, encryption on, interval 18000 s, automatic monitoring off.
    static std::shared_ptr<LTUpdateHandler> make(fnd::Url updateURL, std::shared_ptr<const fnd::Bundle> bundle);
    LTUpdateHandler(Key, fnd::Url updateURL, std::shared_ptr<const fnd::Bundle> bundle);
    ~LTUpdateHandler();
    LTUpdateHandler(const LTUpdateHandler&) = delete;
    LTUpdateHandler& operator=(const LTUpdateHandler&) = delete;

    // ---- Checks.
    // On demand: stops automatic monitoring (the owner restarts it), reports even a skipped version, then forgets
    // the skip.
    void checkForUpdate(CompletionHandler completion);
    // Stops any monitoring, keeps the callback for automatic answers and runs the start-up test kStartUpDelay later.
    void startAutomaticUpdateMonitoring(CompletionHandler completion);
    void stopAutomaticUpdateMonitoring();
    void scheduleAutoUpdateMonitor();
    // The start-up test: checks now when due (storing the time and arming the timer once answered), else arms.
    void monitorAutoUpdate();
    void remindmeLater();
    void remindmeLaterWithCompletion(CompletionHandler completion);
    void skipThisVersion(const std::string& version);
    // Reaches only a check still waiting in the queue; re-arms while monitoring.
    void cancelUpdate();

    // ---- Settings and state.
    const fnd::Url& updateURL() const { return updateURL_; }
    void setUpdateURL(fnd::Url url) { updateURL_ = std::move(url); }
    const std::shared_ptr<const fnd::Bundle>& loadingBundle() const { return loadingBundle_; }
    uint64_t updatecheckIntervalInSeconds() const { return interval_; }
    void setUpdatecheckIntervalInSeconds(uint64_t seconds) { interval_ = seconds; }
    bool shouldEnryptRequest() const { return shouldEncrypt_; }
    void setShouldEnryptRequest(bool encrypt) { shouldEncrypt_ = encrypt; }
    // The owner turns it on in test builds only: shorter periods, log lines, request logs, and (when a file is
    // set) answers replaced by that file.
    bool enableTestMode() const { return testMode_; }
    void setEnableTestMode(bool enabled) { testMode_ = enabled; }
    // The property list that replaces every answer in test mode; empty (the default) replaces nothing.
    void setTestAnswerPath(std::string path) { testAnswerPath_ = std::move(path); }
    const std::optional<fnd::Dictionary>& updateParameters() const { return updateParameters_; }
    void setUpdateParameters(std::optional<fnd::Dictionary> parameters) { updateParameters_ = std::move(parameters); }
    const CompletionHandler& automaticUpdateCompletionHandler() const { return automaticHandler_; }
    void setAutomaticUpdateCompletionHandler(CompletionHandler handler) { automaticHandler_ = std::move(handler); }
    const CompletionHandler& manualUpdateCompletionHandler() const { return manualHandler_; }
    void setManualUpdateCompletionHandler(CompletionHandler handler) { manualHandler_ = std::move(handler); }
    const std::string& appDownloadURL() const { return appDownloadURL_; }
    void setAppDownloadURL(std::string url) { appDownloadURL_ = std::move(url); }
    bool isAutomaticMonitoringEnabled() const { return automaticMonitoring_; }
    bool isUpdateInProgress() const { return false; }

    // The session of the checks and downloads (the deployment's trust anchors).
    void setSessionConfiguration(net::HttpSessionConfiguration configuration);
    // Where the check time and the skipped version are kept: the standard defaults unless set.
    void setUserDefaults(std::shared_ptr<fnd::UserDefaults> defaults) { defaults_ = std::move(defaults); }
    // The wall-clock date of the due test; Date::now unless set (tests follow their manual clock).
    void setDateProvider(std::function<fnd::Date()> now) { now_ = std::move(now); }
    // The runner of the installs; the one the prefix needs unless set.
    void setPrivilegedRunner(std::shared_ptr<sys::PrivilegedRunner> runner) { runner_ = std::move(runner); }

    // ---- Download and installation.
    std::shared_ptr<LTDownloader> downloadAppFromURL(const fnd::Url& url, const std::string& path,
                                                     LTDownloader::Completion completion);
    // Removes a file already at `path` first.
    std::shared_ptr<LTDownloader> downloadAppFromURL(const fnd::Url& url, const std::string& path,
                                                     LTDownloader::ProgressHandler progressHandler,
                                                     LTDownloader::Completion completion);
    std::shared_ptr<LTDownloader> downloadScriptFromURL(const fnd::Url& url, const std::string& path,
                                                        LTDownloader::Completion completion);
    // Blocks: off the main thread. With `relaunch`, a success calls `relaunchHandler` on the main queue.
    LTAppInstaller::Outcome installAppFromPath(const std::string& archivePath, const std::string& prefix,
                                               const LTUpdateVerification& verification, bool relaunch);
    // The same on a background queue; `completion` runs on the main queue (before any relaunch).
    void installAppInBackground(const std::string& archivePath, const std::string& prefix,
                                const LTUpdateVerification& verification, bool relaunch, InstallCompletion completion);
    void setRelaunchHandler(std::function<void()> handler) { relaunchHandler_ = std::move(handler); }
    bool installAppFromDMGPath(const std::string& path, const std::string& destination, bool relaunch);
    bool prepareDMG(const std::string& downloadedPath, const std::string& appFileName);

private:
    // Which road a check came by: only automatic ones honour a skipped version, and the start-up check arms the
    // timer once answered although monitoring is not on yet.
    enum class CheckKind { OnDemand, Automatic, StartUp };

    void lt_startAutomaticUpdateTimers();
    void lt_stopAutomaticUpdateTimers();
    void lt_checkForAutomaticupdate();
    void lt_checkForUpdate(CompletionHandler completion, CheckKind kind);
    void ov_restartTimers();
    void answer(const CompletionHandler& completion, CheckKind kind, const LTCommunicationResponse& response);
    bool isCheckDue() const;
    fnd::Date currentDate() const;
    fnd::UserDefaults& defaults() const;
    fnd::Dictionary requestParameters() const;

    fnd::Url updateURL_;
    std::shared_ptr<const fnd::Bundle> loadingBundle_;
    uint64_t interval_ = kDefaultCheckInterval;
    bool shouldEncrypt_ = true;
    bool testMode_ = false;
    std::string testAnswerPath_;
    std::optional<fnd::Dictionary> updateParameters_;
    CompletionHandler automaticHandler_;
    CompletionHandler manualHandler_;
    std::string appDownloadURL_;
    bool automaticMonitoring_ = false;
    bool startUpCheckPending_ = false;
    std::shared_ptr<fnd::Timer> updateCheckTimer_;
    std::shared_ptr<fnd::Timer> startUpTimer_;
    std::shared_ptr<LTCommunicationManager> communicationManager_;
    std::optional<net::HttpSessionConfiguration> sessionConfiguration_;
    std::shared_ptr<fnd::UserDefaults> defaults_;
    std::function<fnd::Date()> now_;
    std::shared_ptr<sys::PrivilegedRunner> runner_;
    std::function<void()> relaunchHandler_;
};
