#pragma once

#include "app/devicespanels/OVUninstallEngineDelegate.h"

#include "platform/foundation/Expected.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class OVCustomUninstallEngine;

// The program's side of removing the product, started by the settings pages: `make()->makeUninstallEngine()`, then
// drop the reference (the running engine keeps the controller until the flow ends). It removes only the copy
// installed under the prefix the program was built for, and only when the running program is that copy; from
// anywhere else it says so and does nothing. It shows the engine's questions (the confirmation reports event 32),
// takes the audio side and the helper down before the removal and then: once the product's files are gone, quits;
// when the user dismissed the authorisation (-128), after any other error, or when the files are still there, it
// shows what happened (not for -128), starts the audio side again and registers the helper at login again when
// the user chose that. Main thread only.
class OVUninstallController : public OVUninstallEngineDelegate,
                              public std::enable_shared_from_this<OVUninstallController> {
public:
    static constexpr int64_t kUninstallEvent = 32;
    static constexpr const char* kUserActionKey = "User Action";
    static constexpr const char* kUninstallAction = "UnInstall";
    static constexpr const char* kCancelAction = "Cancel";
    // The reseller edition's follow-up page.
    static constexpr const char* kResellerLandingPage =
        "https://www.lumentide.com/redirect/?product=orvo3d&version=1&referer=uninstall";

    // Keys of the texts it shows itself.
    static constexpr const char* kElsewhereTitleKey = "Uninstall Orvo 3D";
    static constexpr const char* kElsewhereMessageKey = "Uninstall Elsewhere Message";
    static constexpr const char* kFailedTitleKey = "Uninstall Failed Title";
    static constexpr const char* kFailedMessageKey = "Uninstall Failed Message";
    static constexpr const char* kFilesRemainMessageKey = "Uninstall Files Remain Message";

    // What the controller asks of the program around it; tests replace each.
    struct Services {
        // The prefix the program was built for, and the running program (canonical paths).
        std::string configuredPrefix;
        std::string executablePath;
        // The product's files whose absence means the removal is done (the program and its bundle).
        std::vector<std::string> productFiles;
        std::function<std::shared_ptr<OVCustomUninstallEngine>()> makeEngine;
        // The director's begin and end steps.
        std::function<void()> beginAudio;
        std::function<void()> endAudio;
        // The helper link's setlaunchAtlogin.
        std::function<void(bool state)> setLaunchAtLogin;
        std::function<void()> terminate;
        std::function<fnd::Status(const std::string& url)> openURL;
        bool isResellerEdition = false;
    };
    // The program's own: the build's prefix, /proc/self/exe, the main bundle, the director, the helper link, the
    // application's terminate and the desktop's URL handler.
    static Services programServices();

    // A controller over the program's services.
    static std::shared_ptr<OVUninstallController> make();
    explicit OVUninstallController(Services services);
    ~OVUninstallController() override;

    bool isUninstalling() const { return isUninstalling_; }
    const std::shared_ptr<OVCustomUninstallEngine>& uninstallationEgine() const { return uninstallationEgine_; }

    // Starts an uninstall; nothing while one runs, on this controller or any other. Refuses with a message when the
    // running program is not the installed copy.
    void makeUninstallEngine();
    // The reseller edition's follow-up after a removal; nothing in every other edition.
    void didUninstall_Vendor();

    // ---- OVUninstallEngineDelegate.
    int64_t showUninstallAlert(const std::string& title, const std::string& message, const std::string& firstButton,
                               const std::string& secondButton) override;
    int64_t showQuitOnUninstallAlert(const std::string& title, const std::string& message,
                                     const std::string& firstButton, const std::string& secondButton) override;
    void willUninstall() override {}
    void willInterruptUninstall() override {}
    void handlePreuninstallTask() override;
    void didUninstall(const std::optional<fnd::Dictionary>& errorInfo) override;

    // Whether the running program lies under the configured prefix.
    bool runsInstalledCopy() const;

private:
    // An uninstall is under way: questions, waits or the removal.
    bool isBusy() const;
    // Back to running: the audio side, and the helper at login when the user chose that.
    void resume();
    bool productFilesRemain() const;
    static int64_t runAlert(const std::string& title, const std::string& message,
                            const std::vector<std::string>& buttons);

    Services services_;
    bool isUninstalling_ = false;
    std::shared_ptr<OVCustomUninstallEngine> uninstallationEgine_;
};
