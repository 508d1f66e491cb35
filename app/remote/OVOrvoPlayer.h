#pragma once

#include "app/remote/OVPlayerBase.h"

#include <functional>
#include <string>

// The program's own music player as the phone sees it: always installed, driven without any permission (it is
// ours), toggled through the music player and stepped through the play queue. It has fast forward, rewind and
// their end, which do nothing: the phone's buttons stay harmless on it.
class OVOrvoPlayer : public OVPlayerBase {
public:
    // What the adapter drives; every member left empty goes to the director's music player and the shared queue.
    struct Links {
        std::function<void()> togglePlayer;
        std::function<bool()> isPlaying;
        std::function<void()> playNextItem;
        std::function<void()> playPreviousItem;
        std::function<std::string()> currentPlayingItemTitle;
    };

    explicit OVOrvoPlayer(std::string identifier, Links links = {});

    bool isInstalled() const override { return true; }
    bool isPlaying() const override;
    std::string trackTitle() const override;

    bool hasOperation(Operation operation) const override;
    void togglePlayer() override;
    void gotoNextTrack() override;
    void gotoPreviousTrack() override;

    bool isOwnPlayer() const override { return true; }

private:
    Links links_;
};
