#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/system/MprisPlayerService.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class OVPlayerControl;

// The music player offered to the desktop as "org.mpris.MediaPlayer2.orvo3d": the sound menu and the media keys of
// the desktop see what plays and drive it as the program's own media keys do (the router's player control). The
// state is read again whenever the media player reports a change of playback or item; the desktop's volume is not
// the player's (the player has none of its own), so it stays at full and a write changes nothing. Main thread only.
class OVMprisPlayerService {
public:
    static constexpr const char* kPlayerName = "orvo3d";
    static constexpr const char* kDesktopEntry = "com.lumentide.Orvo3D";

    struct Options {
        // The session bus; empty: the user's (DBUS_SESSION_BUS_ADDRESS).
        std::string busAddress;
        // Empty: the installed router's player control.
        std::function<OVPlayerControl&()> playerControl;
        // Empty: the installed router's showMainWindow.
        std::function<void()> showMainWindow;
        // Empty: the bundle's name ("Orvo 3D").
        std::string identity;
    };

    // None when the bus cannot be reached (logged).
    static std::unique_ptr<OVMprisPlayerService> start(Options options);
    ~OVMprisPlayerService();
    OVMprisPlayerService(const OVMprisPlayerService&) = delete;
    OVMprisPlayerService& operator=(const OVMprisPlayerService&) = delete;

    // The bus name held; empty until the bus granted it.
    const std::string& busName() const;
    // Reads the player control's status and what plays, and tells the desktop what changed.
    void refresh();

private:
    OVMprisPlayerService() = default;
    void perform(sys::MprisPlayerService::Command command);
    OVPlayerControl& playerControl();

    Options options_;
    std::unique_ptr<sys::MprisPlayerService> service_;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;
    // Notices already queued for the main queue arrive after the object is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
