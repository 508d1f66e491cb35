/*
 * Runs update checks and decides when the next one is due. A one-shot timer wakes the handler, the
 * stored time of the last check tells whether to ask, and the answer is reported before the time
 * is stored and the timer armed again. Start-up, automatic and on-demand checks share one request
 * path and differ in how a skipped version and the re-arming are treated. Timers and requests hold
 * the handler weakly, so it can go away while they are pending. Downloads and installs are handed
 * to LTDownloader and LTAppInstaller.
 */
#include "frameworks/updater/LTUpdateHandler.h"

#include "frameworks/communicator/LTCommunicationManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>

namespace {

constexpr const char* kComponent = "LTAppUpdater";
// The answer file of test mode is a small property list; anything larger is not one.
constexpr size_t kTestAnswerReadLimit = size_t{1} << 20;
// A zero interval must not turn the timer into a busy loop.
constexpr double kShortestPeriod = 1.0;

// An unreadable or oversized file, a broken property list and a list that is not a dictionary all
// give nullopt. answer() then has no dictionary, and an otherwise successful check reports status
// 0.
std::optional<fnd::Dictionary> readTestAnswer(const std::string& path) {
    auto bytes = fnd::FileSystem::readPlacedFile(path, kTestAnswerReadLimit);
    if (!bytes) {
        return std::nullopt;
    }
    auto value = fnd::PropertyList::decode(*bytes);
    if (!value || !value->isDictionary()) {
        return std::nullopt;
    }
    return *value->asDictionary();
}

// Without a bundle the result is an empty string, so the request still carries the key.
std::string infoString(const fnd::Bundle* bundle, const char* key) {
    return bundle ? bundle->objectForInfoDictionaryKey(key).stringValue() : std::string();
}

} // namespace

// Key is private, so outside code has to come through here. Shared ownership is required:
// weak_from_this() on an object no shared_ptr owns gives an empty pointer, and the timers and
// answers would do nothing.
std::shared_ptr<LTUpdateHandler> LTUpdateHandler::make(fnd::Url updateURL, std::shared_ptr<const fnd::Bundle> bundle) {
    return std::make_shared<LTUpdateHandler>(Key{}, std::move(updateURL), std::move(bundle));
}

LTUpdateHandler::LTUpdateHandler(Key, fnd::Url updateURL, std::shared_ptr<const fnd::Bundle> bundle)
    : updateURL_(std::move(updateURL)), loadingBundle_(std::move(bundle)) {}

LTUpdateHandler::~LTUpdateHandler() {
    if (updateCheckTimer_) {
        updateCheckTimer_->invalidate();
    }
    if (startUpTimer_) {
        startUpTimer_->invalidate();
    }
}

// ---- Checks.

void LTUpdateHandler::checkForUpdate(CompletionHandler completion) {
    // Stopping also clears startUpCheckPending_, so a start-up check still under way no longer
    // arms the timer when its answer comes.
    lt_stopAutomaticUpdateTimers();
    std::weak_ptr<LTUpdateHandler> weak = weak_from_this();
    lt_checkForUpdate(
        [weak, completion = std::move(completion)](uint64_t status, const std::optional<fnd::Dictionary>& answer,
                                                   const std::optional<fnd::Error>& error) {
            if (completion) {
                completion(status, answer, error);
            }
            // Asking on demand is the user changing their mind about a skipped version.
            if (auto self = weak.lock()) {
                self->defaults().removeObject(kLTAppUpdate_SkipThisVersion);
            }
        },
        CheckKind::OnDemand);
}

void LTUpdateHandler::startAutomaticUpdateMonitoring(CompletionHandler completion) {
    // Stopping drops the stored handler, so the new one must be assigned afterwards.
    stopAutomaticUpdateMonitoring();
    automaticHandler_ = std::move(completion);
    // The timer has to be created on the main thread; a call from elsewhere posts that step to the
    // main queue, where it is skipped if the handler is gone by then.
    if (fnd::DispatchQueue::isMainThread()) {
        scheduleAutoUpdateMonitor();
        return;
    }
    std::weak_ptr<LTUpdateHandler> weak = weak_from_this();
    fnd::DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) {
            self->scheduleAutoUpdateMonitor();
        }
    });
}

void LTUpdateHandler::stopAutomaticUpdateMonitoring() {
    lt_stopAutomaticUpdateTimers();
    automaticHandler_ = nullptr;
}

void LTUpdateHandler::scheduleAutoUpdateMonitor() {
    if (startUpTimer_) {
        startUpTimer_->invalidate();
    }
    // The handler owns the timer, so a strong capture in its callback would keep both alive.
    std::weak_ptr<LTUpdateHandler> weak = weak_from_this();
    startUpTimer_ = fnd::Timer::scheduled(kStartUpDelay, false, [weak](fnd::Timer&) {
        if (auto self = weak.lock()) {
            self->monitorAutoUpdate();
        }
    });
}

void LTUpdateHandler::monitorAutoUpdate() {
    // This one-shot timer has done its work; from here on either updateCheckTimer_ or the pending
    // check carries the cycle.
    startUpTimer_.reset();
    if (!isCheckDue()) {
        lt_startAutomaticUpdateTimers();
        return;
    }
    // Monitoring is not on yet; the answer to this check stores its time and arms the timer all the same, so that
    // the automatic cycle does not end with the first check after launch.
    lt_checkForUpdate(automaticHandler_, CheckKind::StartUp);
}

// Counts as a check made now, so the next automatic one is a full interval away, and the dropped
// skip lets the same version be offered again. Monitoring is on afterwards even if it was off
// before.
void LTUpdateHandler::remindmeLater() {
    ov_restartTimers();
    defaults().removeObject(kLTAppUpdate_SkipThisVersion);
}

void LTUpdateHandler::remindmeLaterWithCompletion(CompletionHandler completion) {
    // Restarting the timers leaves automaticHandler_ alone, so the handler set here receives the
    // next automatic answer.
    automaticHandler_ = std::move(completion);
    remindmeLater();
}

// Unlike remindmeLater, this leaves the last check time as it was, so the next check falls due
// when it would have anyway. The version is later compared as an exact string with the one the
// service offers.
void LTUpdateHandler::skipThisVersion(const std::string& version) {
    lt_stopAutomaticUpdateTimers();
    defaults().setString(kLTAppUpdate_SkipThisVersion, version);
    lt_startAutomaticUpdateTimers();
}

void LTUpdateHandler::cancelUpdate() {
    if (communicationManager_) {
        communicationManager_->cancelAllCommunicationTask();
    }
    // Restarting stores the current time, so a cancelled check counts as made and is not repeated
    // at the next timer tick. With monitoring off, nothing is armed.
    if (automaticMonitoring_) {
        ov_restartTimers();
    }
}

void LTUpdateHandler::setSessionConfiguration(net::HttpSessionConfiguration configuration) {
    sessionConfiguration_ = std::move(configuration);
    // A manager made before keeps the anchors it was made with; the next check takes the new ones.
    communicationManager_.reset();
}

// ---- Timers.

void LTUpdateHandler::lt_startAutomaticUpdateTimers() {
    // Must come before the flag is set, because stopping clears it. It also guarantees that a
    // single check timer is left.
    lt_stopAutomaticUpdateTimers();
    automaticMonitoring_ = true;
    const double longest = testMode_ ? kUpdateTestInterval : kUpdateInterval;
    // The period is how often to look, not how often to ask: the default interval of 18000 s is
    // cut to 900 s, or 15 s in test mode, and isCheckDue decides at each tick. An interval of 300
    // s gives 300 s, and 0 gives 1 s.
    const double period = std::max(kShortestPeriod, std::min(longest, static_cast<double>(interval_)));
    if (testMode_) {
        fnd::Log::writef(fnd::LogLevel::Info, kComponent, "mointor auto update: %f", period);
    }
    std::weak_ptr<LTUpdateHandler> weak = weak_from_this();
    updateCheckTimer_ = fnd::Timer::scheduled(period, false, [weak](fnd::Timer&) {
        if (auto self = weak.lock()) {
            self->lt_checkForAutomaticupdate();
        }
    });
}

// Ends both timers and both flags but keeps automaticHandler_, since the restarting methods pass
// through here and still need it. A request already sent is not cancelled.
void LTUpdateHandler::lt_stopAutomaticUpdateTimers() {
    if (testMode_) {
        fnd::Log::info(kComponent, "stop mointor auto update");
    }
    if (startUpTimer_) {
        startUpTimer_->invalidate();
        startUpTimer_.reset();
    }
    // With both flags down, the answer to a start-up or automatic check still under way is
    // reported but arms nothing.
    automaticMonitoring_ = false;
    startUpCheckPending_ = false;
    if (updateCheckTimer_) {
        updateCheckTimer_->invalidate();
        updateCheckTimer_.reset();
    }
}

void LTUpdateHandler::lt_checkForAutomaticupdate() {
    if (testMode_) {
        fnd::Log::writef(fnd::LogLevel::Info, kComponent, "auto update fired: %d", automaticMonitoring_ ? 1 : 0);
    }
    // The timer that just fired is spent; releasing it leaves the field set only while a tick is
    // to come.
    updateCheckTimer_.reset();
    if (!automaticMonitoring_) {
        return;
    }
    // The usual case with the default interval: most ticks find the last check too recent and only
    // arm the next tick.
    if (!isCheckDue()) {
        lt_startAutomaticUpdateTimers();
        return;
    }
    // No timer runs while this check is under way; its answer stores the time and arms the next one.
    lt_checkForUpdate(automaticHandler_, CheckKind::Automatic);
}

void LTUpdateHandler::ov_restartTimers() {
    lt_stopAutomaticUpdateTimers();
    // The stored time is what isCheckDue measures from, so without it the next tick would ask the
    // service again.
    defaults().setDate(kLTUpdateLastCheckTime, currentDate());
    lt_startAutomaticUpdateTimers();
}

// A handler that has never stored a time is due at once. The comparison is strict: with an
// interval of 18000 s, 18000 s elapsed is not yet due and 18001 s is. The time is kept in the
// defaults, so the wait carries over from one launch to the next.
bool LTUpdateHandler::isCheckDue() const {
    const std::optional<fnd::Date> last = defaults().dateForKey(kLTUpdateLastCheckTime);
    if (!last) {
        return true;
    }
    const double elapsed = currentDate().timeIntervalSince(*last);
    // A last check in the future means the clock was set back: asking again is the safe reading.
    return elapsed < 0 || elapsed > static_cast<double>(interval_);
}

fnd::Date LTUpdateHandler::currentDate() const {
    return now_ ? now_() : fnd::Date::now();
}

fnd::UserDefaults& LTUpdateHandler::defaults() const {
    return defaults_ ? *defaults_ : *fnd::UserDefaults::standardUserDefaults();
}

// ---- The request and its answer.

fnd::Dictionary LTUpdateHandler::requestParameters() const {
    const fnd::Bundle* bundle = loadingBundle_.get();
    fnd::Dictionary parameters;
    parameters[kLTAppUpdate_AppIdentifier] = fnd::Value(bundle ? bundle->bundleIdentifier() : std::string());
    parameters[kLTAppUpdate_AppVersion] = fnd::Value(infoString(bundle, kLTAppBunldeVersion));
    parameters[kLTAppUpdate_AppName] = fnd::Value(infoString(bundle, kLTAppBunldeProductName));
    parameters[kLTRequestType] = fnd::Value(int64_t{0});
    // The owner's parameters are written last and win over the built-in ones: an entry "AppName"
    // replaces the name read from the bundle.
    if (updateParameters_) {
        for (const auto& [key, value] : *updateParameters_) {
            parameters[key] = value;
        }
    }
    return parameters;
}

void LTUpdateHandler::lt_checkForUpdate(CompletionHandler completion, CheckKind kind) {
    if (testMode_) {
        fnd::Log::info(kComponent, "Check for Update");
    }
    // Made on the first check and then kept, so cancelUpdate reaches the manager that holds the
    // task. setSessionConfiguration drops it to have the next check build one with the new
    // anchors.
    if (!communicationManager_) {
        communicationManager_ =
            sessionConfiguration_
                ? std::make_shared<LTCommunicationManager>(sessionConfiguration_->additionalTrustAnchorsPem)
                : std::make_shared<LTCommunicationManager>();
    }
    if (testMode_) {
        communicationManager_->enableLogs(true);
    }
    // Set before the request goes out, so that the answer finds it. It stays up until the timers
    // are next stopped, and lets answer() tell a wanted start-up check from one that was called
    // off meanwhile.
    if (kind == CheckKind::StartUp) {
        startUpCheckPending_ = true;
    }
    LTCommunicationRequest request(updateURL_);
    request.setRequestParameters(fnd::Value(requestParameters()));
    request.setShouldAppendDefaultParameters(true);
    // With encryption on, the request keeps the data format it was made with; only the unencrypted
    // case selects JSON explicitly.
    if (!shouldEncrypt_) {
        request.setRequestDataFormat(LTRequestDataFormatJSON);
    }
    auto task = LTCommunicationTask::make(std::move(request));
    task->setTaskIdentifier(kLTUpdateTaskIdentifier);
    std::weak_ptr<LTUpdateHandler> weak = weak_from_this();
    communicationManager_->addCommunicationTask(
        task, [weak, completion = std::move(completion), kind](const LTCommunicationResponse& response) {
            // If the handler is gone when the answer comes, the answer is dropped and the
            // completion is not called.
            if (auto self = weak.lock()) {
                self->answer(completion, kind, response);
            }
        });
}

void LTUpdateHandler::answer(const CompletionHandler& completion, CheckKind kind,
                             const LTCommunicationResponse& response) {
    const std::optional<fnd::Error>& error = response.responseError();
    std::optional<fnd::Dictionary> answer;
    // The test file replaces only the dictionary. The request is still sent, and if it failed the
    // status below is still kStatusFailed, whatever the file says.
    if (testMode_ && !testAnswerPath_.empty()) {
        answer = readTestAnswer(testAnswerPath_);
    } else if (!error && response.responseData().isDictionary()) {
        answer = *response.responseData().asDictionary();
    }

    uint64_t status = kStatusFailed;
    bool deliver = true;
    if (!error) {
        const auto found = answer ? answer->find(kLTAppUpdate_UpdateAvailability) : fnd::Dictionary::const_iterator();
        const int64_t given = answer && found != answer->end() ? found->second.intValue(0) : 0;
        // A negative status becomes 0, since the cast alone would turn -1 into
        // 18446744073709551615. A missing dictionary or key also gives 0.
        status = given < 0 ? 0 : static_cast<uint64_t>(given);
        // Only an available update can be held back, and only when the user did not ask. If
        // version "12" is skipped, an automatic answer offering "12" stays silent, while one
        // offering "13" or naming no version is delivered.
        if (status == kStatusUpdateAvailable && kind != CheckKind::OnDemand && answer) {
            const auto skipped = defaults().stringForKey(kLTAppUpdate_SkipThisVersion);
            const auto offered = answer->find(kLTAppUpdate_ApplicationVersionAvailable);
            if (skipped && offered != answer->end() && offered->second.stringValue() == *skipped) {
                deliver = false;
            }
        }
    }
    // The completion is the copy taken when the check began, so a handler set in the meantime does
    // not get this answer. It runs before the re-arming, so if it stops monitoring, the flags
    // tested below are already down and no timer is started.
    if (deliver && completion) {
        completion(status, answer, error);
    }
    // Reached for failed and held-back answers too, so the cycle goes on; a failed check also
    // stores its time and is retried only after a full interval. An on-demand check lowered both
    // flags at its start and normally arms nothing.
    if (automaticMonitoring_ || (kind == CheckKind::StartUp && startUpCheckPending_)) {
        ov_restartTimers();
    }
}

// ---- Download and installation.

std::shared_ptr<LTDownloader> LTUpdateHandler::downloadAppFromURL(const fnd::Url& url, const std::string& path,
                                                                  LTDownloader::Completion completion) {
    // The downloader is returned so that the caller can cancel it. An older file at the path stays
    // until the new one is complete, and survives a failure.
    auto downloader = LTDownloader::make(url, sessionConfiguration_.value_or(net::HttpSessionConfiguration{}));
    downloader->startDownloadAtPath(path, std::move(completion));
    return downloader;
}

std::shared_ptr<LTDownloader> LTUpdateHandler::downloadAppFromURL(const fnd::Url& url, const std::string& path,
                                                                  LTDownloader::ProgressHandler progressHandler,
                                                                  LTDownloader::Completion completion) {
    // With the old file removed up front, a failed or cancelled download leaves nothing at the
    // path that could be taken for the new build.
    fnd::FileSystem::remove(path);
    auto downloader = LTDownloader::make(url, sessionConfiguration_.value_or(net::HttpSessionConfiguration{}));
    downloader->startDownloadAtPath(path, std::move(completion), std::move(progressHandler));
    return downloader;
}

std::shared_ptr<LTDownloader> LTUpdateHandler::downloadScriptFromURL(const fnd::Url& url, const std::string& path,
                                                                     LTDownloader::Completion completion) {
    // Takes the overload without progress, so an existing script is not removed beforehand.
    return downloadAppFromURL(url, path, std::move(completion));
}

LTAppInstaller::Outcome LTUpdateHandler::installAppFromPath(const std::string& archivePath, const std::string& prefix,
                                                            const LTUpdateVerification& verification, bool relaunch) {
    LTAppInstaller installer(runner_);
    installer.setRelaunchHandler(relaunchHandler_);
    return relaunch ? installer.installAndRelaunchAppFromPath(archivePath, prefix, verification)
                    : installer.installAppFromPath(archivePath, prefix, verification);
}

void LTUpdateHandler::installAppInBackground(const std::string& archivePath, const std::string& prefix,
                                             const LTUpdateVerification& verification, bool relaunch,
                                             InstallCompletion completion) {
    // Copies everything the work needs instead of capturing the handler, so an install under way
    // finishes and reports even if the handler is destroyed. Later changes to the runner or
    // relaunch handler do not affect it.
    fnd::DispatchQueue::global()->async([archivePath, prefix, verification, relaunch, runner = runner_,
                                         relaunchHandler = relaunchHandler_, completion = std::move(completion)] {
        LTAppInstaller installer(runner);
        // The plain install is used even when a relaunch is wanted, because the relaunch has to
        // wait for the completion on the main queue.
        LTAppInstaller::Outcome outcome = installer.installAppFromPath(archivePath, prefix, verification);
        fnd::DispatchQueue::main()->async([outcome, relaunch, relaunchHandler, completion] {
            if (completion) {
                completion(outcome);
            }
            // A failed install or an unset handler means no relaunch; the completion has already
            // received the outcome either way.
            if (relaunch && outcome.succeeded() && relaunchHandler) {
                relaunchHandler();
            }
        });
    });
}

bool LTUpdateHandler::installAppFromDMGPath(const std::string& path, const std::string& destination, bool relaunch) {
    LTAppInstaller installer(runner_);
    return relaunch ? installer.installAndRelaunchAppFromDMGPath(path, destination)
                    : installer.installAppFromDMGPath(path, destination);
}

bool LTUpdateHandler::prepareDMG(const std::string& downloadedPath, const std::string& appFileName) {
    return LTAppInstaller(runner_).prepareDMG(downloadedPath, appFileName);
}
