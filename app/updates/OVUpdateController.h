#pragma once

#include "app/mainwindow/OVMainPanels.h"
#include "app/updates/OVUpdateHandler.h"

#include "frameworks/updater/LTAppInstaller.h"
#include "frameworks/updater/LTUpdateVerification.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class LTDownloader;

// "Check for Updates…" and the question that follows any answer offering a newer version: install it (download,
// verification, the swap through the privileged helper, then the relaunch alert), skip that version, or be
// reminded later. A package-managed copy is only told which package to update; a copy that cannot update itself
// (root-owned without a build key) is told where to get the new version. One check or update at a time. Main thread.
class OVUpdateController : public OVUpdateChecking {
public:
    enum class State { Idle, Checking, Asking, Downloading, Installing };

    // The program's answers; tests give their own.
    struct Links {
        std::function<bool()> isInternetReachable;
        // The folder above the product's bin/ (the running program's prefix).
        std::function<fnd::Expected<std::string>()> installPrefix;
        // Whether that prefix may take an update (LTAppInstaller's answer unless given).
        std::function<fnd::Expected<LTAppInstaller::Installability>(const std::string& prefix)> installability;
        // Where downloads wait for their install (made when missing, the user's only).
        std::string downloadFolder;
        std::function<std::shared_ptr<OVUpdateHandler>()> updateHandler;
    };

    static constexpr const char* kInstallCaption = "Install";
    static constexpr const char* kSkipCaption = "Skip This Version";
    static constexpr const char* kRemindCaption = "Remind Me Later";
    static constexpr const char* kAvailableTitle = "A new version of Orvo 3D is available!";
    static constexpr const char* kInstallableMessage = "Orvo 3D %@ is available. Would you like to install it now?";
    static constexpr const char* kPackageManagedMessage =
        "Orvo 3D %@ is available. This copy belongs to the package \"%@\": update it with your system's package "
        "manager.";
    static constexpr const char* kNotUpdatableMessage =
        "Orvo 3D %@ is available. This copy cannot update itself: please install the new version from the Orvo 3D "
        "website.";
    // The download's file name in the download folder.
    static constexpr const char* kDownloadFileName = "Orvo3D-update.archive";

    // The one the router's "OVUpdateController" and the automatic checks share.
    static std::shared_ptr<OVUpdateController> shared();
    static void setShared(std::shared_ptr<OVUpdateController> controller);
    static Links programLinks();

    explicit OVUpdateController(Links links = programLinks());
    ~OVUpdateController() override;

    // Offline: the network alert. Otherwise asks the service: a newer version is offered, else the up-to-date alert
    // (the network alert when the check failed). Ignored while another check or update runs.
    void checkForUpdates() override;
    // The question about the version an answer offers, and what the user chose.
    void offerUpdate(const fnd::Dictionary& answer);
    // The user confirmed a quit while an update runs: a download is cancelled; an install already swapping files is
    // waited for, so that the tree is whole (new or rolled back) when the program ends.
    void quitDuringUpdate();

    State state() const { return state_; }

private:
    struct InstallRun;

    std::shared_ptr<OVUpdateHandler> handler() const;
    void answerCheck(uint64_t status, const std::optional<fnd::Dictionary>& answer,
                     const std::optional<fnd::Error>& error);
    void install(const fnd::Dictionary& answer, const std::string& prefix);
    void downloaded(bool succeeded, const std::optional<fnd::Error>& error, const std::string& prefix,
                    const LTUpdateVerification& verification);
    void installed(const LTAppInstaller::Outcome& outcome);
    void fail(const std::string& why);
    void finish();
    std::string downloadPath() const;

    Links links_;
    State state_ = State::Idle;
    std::shared_ptr<LTDownloader> downloader_;
    std::shared_ptr<InstallRun> installRun_;
    // Completions hold this weakly: a dropped controller's late answers reach nobody.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
