/*
 * Takes one update from a user's check through the offer, the download and the install, one stage
 * at a time. The state field decides what may run: a check starts only from Idle, and a late
 * callback is dropped when the state has moved on. Answers to checks and install results are
 * brought to the main queue, while the install itself runs on a background queue. Callbacks hold a
 * weak reference to a liveness token beside the raw controller pointer, so they do nothing once
 * the controller is gone. A quit in the middle either cancels the download or waits for the
 * install to end.
 */
#include "app/updates/OVUpdateController.h"

#include "app/alerts/OVAlerts.h"
#include "app/settings/OVDefaults.h"

#include "frameworks/updater/LTDownloader.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/net/Reachability.h"
#include "platform/system/InstallLocation.h"

#include <condition_variable>
#include <mutex>

namespace {

constexpr const char* kLogComponent = "OVUpdateController";
constexpr const char* kUpdatesFolderName = "Updates";

std::shared_ptr<OVUpdateController>& sharedSlot() {
    static std::shared_ptr<OVUpdateController> shared;
    return shared;
}

// Gives an empty string both for a missing key and for a value that is not text, so callers test
// only for emptiness or for what they can parse.
std::string textOf(const fnd::Dictionary& answer, const char* key) {
    const auto found = answer.find(key);
    if (found == answer.end()) {
        return {};
    }
    if (const std::string* text = found->second.asString()) {
        return *text;
    }
    return {};
}

} // namespace

// The background install's end, which a confirmed quit waits for.
struct OVUpdateController::InstallRun {
    // Guards both flags below. The worker, the main-queue block and a waiting quit share the run
    // through shared pointers, so it outlives the controller if need be.
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    // Set by a quit that takes over the ending; the main-queue block then leaves the outcome alone
    // and shows no alert.
    bool quitting = false;
};

std::shared_ptr<OVUpdateController> OVUpdateController::shared() {
    std::shared_ptr<OVUpdateController>& shared = sharedSlot();
    if (!shared) {
        shared = std::make_shared<OVUpdateController>();
    }
    return shared;
}

// Passing null empties the slot, and the next shared() builds a new controller.
void OVUpdateController::setShared(std::shared_ptr<OVUpdateController> controller) {
    sharedSlot() = std::move(controller);
}

// The closures ask the system each time they are called; the download folder is worked out once,
// when the links are built.
OVUpdateController::Links OVUpdateController::programLinks() {
    Links links;
    links.isInternetReachable = [] { return net::Reachability::shared().isInternetReachable(); };
    links.installPrefix = []() -> fnd::Expected<std::string> {
        auto location = sys::InstallLocation::ofRunningProgram();
        if (!location) {
            return location.error();
        }
        return location->prefix();
    };
    links.installability = [](const std::string& prefix) { return LTAppInstaller::installabilityOf(prefix); };
    links.downloadFolder = fnd::Paths::caches() + "/" + fnd::Paths::applicationName() + "/" + kUpdatesFolderName;
    links.updateHandler = [] { return OVUpdateHandler::sharedHandler(); };
    return links;
}

OVUpdateController::OVUpdateController(Links links) : links_(std::move(links)) {}

OVUpdateController::~OVUpdateController() {
    // Only a download is cancelled here. A running install goes on without the controller, since
    // its worker has its own copies of all it needs.
    if (downloader_) {
        downloader_->cancelDownload();
    }
}

std::shared_ptr<OVUpdateHandler> OVUpdateController::handler() const {
    return links_.updateHandler ? links_.updateHandler() : OVUpdateHandler::sharedHandler();
}

// One fixed name serves every download, so each clean-up path can remove the archive without
// having kept its path.
std::string OVUpdateController::downloadPath() const {
    return links_.downloadFolder + "/" + kDownloadFileName;
}

void OVUpdateController::checkForUpdates() {
    if (state_ != State::Idle) {
        fnd::Log::info(kLogComponent, "a check or an update is already under way");
        return;
    }
    // An unset reachability link counts as being offline.
    if (!links_.isInternetReachable || !links_.isInternetReachable()) {
        OVAlerts::ovShowNetworkAlert();
        return;
    }
    state_ = State::Checking;
    handler()->updateHandler().checkForUpdate(
        [alive = std::weak_ptr<bool>(alive_), this](uint64_t status, const std::optional<fnd::Dictionary>& answer,
                                                    const std::optional<fnd::Error>& error) {
            // Answered once the framework's callback has returned: it forgets a skipped version after calling
            // back, which would undo a "Skip This Version" chosen inside the callback.
            fnd::DispatchQueue::main()->async([alive, this, status, answer, error] {
                // The token is tested first because reading the state through a destroyed
                // controller would be invalid.
                if (alive.lock() && state_ == State::Checking) {
                    answerCheck(status, answer, error);
                }
            });
        });
}

void OVUpdateController::answerCheck(uint64_t status, const std::optional<fnd::Dictionary>& answer,
                                     const std::optional<fnd::Error>& error) {
    // Back to Idle before the offer, which turns away any other state.
    state_ = State::Idle;
    if (status == LTUpdateHandler::kStatusUpdateAvailable && answer) {
        offerUpdate(*answer);
        return;
    }
    if (status == LTUpdateHandler::kStatusFailed) {
        // A failed check is no proof of being current: the user is told the service could not be asked.
        fnd::Log::error(kLogComponent, "the update check failed: " +
                                           (error ? error->localizedDescription() : std::string("no answer")));
        OVAlerts::ovShowNetworkAlert();
    } else {
        OVAlerts::showUpToDateAlert();
    }
    handler()->resumeAutomaticChecks();
}

void OVUpdateController::offerUpdate(const fnd::Dictionary& answer) {
    if (state_ != State::Idle) {
        fnd::Log::info(kLogComponent, "an update is offered while another runs; it waits for the next check");
        return;
    }
    // Holds off another check or offer while the alert is open.
    state_ = State::Asking;
    const std::string version = textOf(answer, kLTAppUpdate_ApplicationVersionAvailable);
    // Without a link the prefix is empty, which is handled below like a failed lookup:
    // installability stays unset and the user gets the not-updatable message.
    const fnd::Expected<std::string> prefix =
        links_.installPrefix ? links_.installPrefix() : fnd::Expected<std::string>(std::string());
    std::optional<LTAppInstaller::Installability> installability;
    if (prefix && !prefix->empty()) {
        auto found = links_.installability ? links_.installability(*prefix) : LTAppInstaller::installabilityOf(*prefix);
        if (found) {
            installability = std::move(found).value();
        } else {
            fnd::Log::error(kLogComponent,
                            "where this copy is installed is unknown: " + found.error().localizedDescription());
        }
    }
    const bool canInstall = installability && installability->canInstall;

    std::string message;
    if (canInstall) {
        message = fnd::LocalizedFormat::format(OVAlerts::localized(kInstallableMessage), {fnd::Value(version)});
    } else if (installability && installability->kind == sys::InstallLocation::Kind::PackageManaged) {
        message = fnd::LocalizedFormat::format(OVAlerts::localized(kPackageManagedMessage),
                                               {fnd::Value(version), fnd::Value(installability->package)});
    } else {
        message = fnd::LocalizedFormat::format(OVAlerts::localized(kNotUpdatableMessage), {fnd::Value(version)});
    }
    std::vector<std::string> captions;
    // The install button exists only when this copy can be replaced, so a button's index has no
    // fixed meaning: index 0 is Install with three captions but Skip with two. The answer is
    // therefore turned back into its caption before it is compared.
    if (canInstall) {
        captions.push_back(kInstallCaption);
    }
    captions.push_back(kSkipCaption);
    captions.push_back(kRemindCaption);
    const int64_t pressed = OVAlerts::OVShowLocalizedAlertWithKeysWithTitle(kAvailableTitle, message, captions);
    state_ = State::Idle;

    // A closed window is "Remind Me Later".
    const std::string chosen =
        pressed >= 0 && static_cast<size_t>(pressed) < captions.size() ? captions[size_t(pressed)] : kRemindCaption;
    if (chosen == kInstallCaption) {
        // The prefix is certain to hold a value here, because the install caption is offered only
        // after a non-empty prefix was found installable.
        install(answer, *prefix);
    } else if (chosen == kSkipCaption && !version.empty()) {
        // An answer without a version has nothing to skip by, so that choice ends like a reminder.
        handler()->skipThisVersion(version);
    } else {
        handler()->resumeAutomaticChecks();
    }
}

void OVUpdateController::install(const fnd::Dictionary& answer, const std::string& prefix) {
    // The checksum is required before anything is fetched, since the installer is later handed it
    // together with the archive.
    const std::optional<LTUpdateVerification> verification = LTUpdateVerification::fromAnswer(answer);
    if (!verification) {
        fail("the update service's answer carries no usable SHA-256, so nothing is downloaded");
        return;
    }
    const std::optional<fnd::Url> url = fnd::Url::parse(textOf(answer, kLTAppUpdate_ApplicationDownloadURL));
    if (!url || url->scheme() != "https") {
        fail("the update service's answer gives no https download address");
        return;
    }
    // Mode 0700 keeps the folder to its owner.
    if (auto made = fnd::FileSystem::createDirectories(links_.downloadFolder, 0700); !made) {
        fail("the download folder cannot be made: " + made.error().localizedDescription());
        return;
    }
    state_ = State::Downloading;
    // Stays set through download and install; finish() clears it on every ending.
    OVDefaults::sharedDefaults()->setUpdateInProgress(true);
    downloader_ = handler()->updateHandler().downloadAppFromURL(
        *url, downloadPath(),
        [alive = std::weak_ptr<bool>(alive_), this, prefix,
         verification = *verification](const LTDownloaderResponse& response) {
            if (alive.lock() && state_ == State::Downloading) {
                downloaded(response.downloadStatus, response.downloadError, prefix, verification);
            }
        });
}

void OVUpdateController::downloaded(bool succeeded, const std::optional<fnd::Error>& error, const std::string& prefix,
                                    const LTUpdateVerification& verification) {
    downloader_.reset();
    if (!succeeded) {
        (void)fnd::FileSystem::remove(downloadPath());
        fail("the download failed: " + (error ? error->localizedDescription() : std::string("no file")));
        return;
    }
    state_ = State::Installing;
    auto run = std::make_shared<InstallRun>();
    installRun_ = run;
    // Fetched here so that the worker need not reach through the controller, which may be gone by
    // then.
    const std::shared_ptr<sys::PrivilegedRunner> runner = handler()->configuration().runner;
    fnd::DispatchQueue::global()->async(
        [run, runner, archive = downloadPath(), prefix, verification, alive = std::weak_ptr<bool>(alive_), this] {
            LTAppInstaller::Outcome outcome = LTAppInstaller(runner).installAppFromPath(archive, prefix, verification);
            {
                // Set under the mutex so that a quit between testing the flag and falling asleep
                // cannot miss the wake-up. It is signalled from the worker, not from the block
                // below, because a quit waiting on the main thread would keep that block from
                // running.
                std::lock_guard lock(run->mutex);
                run->done = true;
            }
            run->ended.notify_all();
            fnd::DispatchQueue::main()->async([run, outcome = std::move(outcome), alive, this] {
                std::lock_guard lock(run->mutex);
                // A quit that has waited sets its flag and clears the stored run, so an outcome
                // still queued is dropped.
                if (alive.lock() && !run->quitting && installRun_ == run) {
                    installed(outcome);
                }
            });
        });
}

void OVUpdateController::installed(const LTAppInstaller::Outcome& outcome) {
    installRun_.reset();
    (void)fnd::FileSystem::remove(downloadPath());
    // Dismissing the authorisation is the user's choice, so it ends without the failure alert.
    if (outcome.dismissed()) {
        fnd::Log::info(kLogComponent, "the authorisation was dismissed; nothing was changed");
        finish();
        handler()->resumeAutomaticChecks();
        return;
    }
    if (!outcome.succeeded()) {
        fail("the update was not installed: " + outcome.message);
        return;
    }
    fnd::Log::info(kLogComponent, "the update is installed");
    // Must come before the alert: the run's mutex is still held by the calling block, and a quit
    // from the alert would try to lock it again if the state were still Installing.
    finish();
    // Its only button quits and starts the installed program.
    OVAlerts::ovShowUpdateCompleteAlert();
}

// The reason goes to the log only; the user sees a general failure alert. Also called before a
// download has begun, where finish() merely confirms Idle.
void OVUpdateController::fail(const std::string& why) {
    fnd::Log::error(kLogComponent, why);
    finish();
    OVAlerts::ovShowUpdateFailedAlert();
    handler()->resumeAutomaticChecks();
}

void OVUpdateController::finish() {
    state_ = State::Idle;
    OVDefaults::sharedDefaults()->setUpdateInProgress(false);
}

// Does nothing in Idle, Checking or Asking. While installing it blocks the caller until the worker
// is done, so the program does not leave halfway through replacing its files.
void OVUpdateController::quitDuringUpdate() {
    if (state_ == State::Downloading) {
        if (downloader_) {
            downloader_->cancelDownload();
            downloader_.reset();
        }
        (void)fnd::FileSystem::remove(downloadPath());
        // With the state back at Idle, a late callback from the cancelled download is ignored.
        finish();
        return;
    }
    if (state_ == State::Installing && installRun_) {
        const std::shared_ptr<InstallRun> run = installRun_;
        fnd::Log::info(kLogComponent, "waiting for the install to end before quitting");
        std::unique_lock lock(run->mutex);
        run->quitting = true;
        // Returns at once if the worker finished before the quit came; the wait releases the mutex
        // so the worker can set its flag.
        run->ended.wait(lock, [&run] { return run->done; });
        lock.unlock();
        installRun_.reset();
        (void)fnd::FileSystem::remove(downloadPath());
        finish();
    }
}
