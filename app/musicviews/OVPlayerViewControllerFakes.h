/*
 * Turns a struct of plain fields into a complete set of services for the bar. services() fills the
 * entries with lambdas that read the fields when called, so a test can change an answer after the
 * set has been installed. Commands are logged as text in calls, while artwork and count requests
 * are kept unanswered until the test runs the stored completion. The lambdas point back at the
 * struct, which must therefore stay in place and outlive the services. Two helper functions make
 * the program's pictures available to a temporary bundle.
 */
#pragma once

// The player, view model, queue and router as the bar's tests see them: answers the test sets, and a log of what
// the bar asked.

#include "app/musicviews/OVPlayerViewControllerServices.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A temporary home's bundle has no pictures; the bar's are the program's own, so its images folder is lent to it.
// Call before the temporary home takes over the main bundle (`resourcePath`) and after (`bundlePath`).
inline std::string programResourcePath() {
    // Gives an empty string when there is no main bundle.
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->resourcePath() : std::string();
}
// The Resources folder has to exist before the link can be placed in it. Errors are dropped, so a
// link left by an earlier call is simply kept; a real failure shows only as missing pictures.
inline void lendImages(const std::string& programResources, const std::string& bundlePath) {
    std::error_code ignored;
    std::filesystem::create_directories(bundlePath + "/Resources", ignored);
    std::filesystem::create_directory_symlink(programResources + "/images", bundlePath + "/Resources/images", ignored);
}

struct FakePlayerWorld {
    using Status = OVPlayerViewControllerServices::Status;
    using Clock = OVPlayerViewControllerServices::PlaybackClock;

    Status status = Status::uninitialized;
    bool playerItem = false;
    bool radio = false;
    // Left unset, it reports that there is no clock at all, which differs from a clock standing at
    // 0.
    std::optional<Clock> clock;
    // The answer to markActiveItemPending; the call is logged but does not change this field.
    bool pending = false;
    bool canStart = false;
    bool viewModelItem = false;
    std::string identifier;
    std::string title;
    std::string subtitle;
    std::string description;
    std::string logo;
    bool canNext = false;
    bool canPrevious = false;
    bool activeCollection = false;
    bool browserVisible = false;
    bool libraryOpen = false;
    std::shared_ptr<ui::Window> mainWindow;
    // Only its address is used, as the identity of the view model object; the value means nothing.
    int viewModelTag = 0;

    // What the bar asked, in order.
    std::vector<std::string> calls;
    std::vector<OVPlayerViewControllerServices::ImageCompletion> artworkRequests;
    // Running an entry plays the part of the store's answer. With no player item, 0 leads the bar
    // to state 1 and 3 to state 2; setting playerItem before running it tests an item that arrived
    // during the count.
    std::vector<std::function<void(size_t)>> countRequests;
    // One entry for each append, so an append with no paths is still visible as an empty list.
    std::vector<std::vector<std::string>> dropped;
    std::vector<std::shared_ptr<ui::ViewController>> upNextPanels;

    // Matches the whole text, so "seek" does not find "seek 0". It tells neither order nor
    // repetition; compare calls itself for those.
    bool called(const std::string& call) const {
        for (const auto& c : calls) {
            if (c == call) {
                return true;
            }
        }
        return false;
    }

    OVPlayerViewControllerServices services() {
        OVPlayerViewControllerServices s;
        s.playerStatus = [this] { return status; };
        s.playerHasActiveItem = [this] { return playerItem; };
        s.playerPlaysRadio = [this] { return radio; };
        s.playbackClock = [this] { return clock; };
        // Seconds are cut to whole numbers in the log: 12.9 becomes "seek 12", and a rewind
        // becomes "seek 0".
        s.seekToTime = [this](double seconds) { calls.push_back("seek " + std::to_string(int(seconds))); };
        s.pausePlayback = [this] { calls.emplace_back("pause"); };
        s.startPlayback = [this] { calls.emplace_back("start"); };
        s.playNext = [this] { calls.emplace_back("next"); };
        s.playPrevious = [this] { calls.emplace_back("previous"); };
        s.refreshActiveMediaItem = [this] { calls.emplace_back("refresh"); };
        s.markActiveItemPending = [this] {
            calls.emplace_back("mark pending");
            return pending;
        };
        s.canStartActiveQueueItem = [this] { return canStart; };
        s.viewModelHasActiveItem = [this] { return viewModelItem; };
        s.activeItemIdentifier = [this] { return identifier; };
        s.activeItemTitle = [this] { return title; };
        s.activeItemSubtitle = [this] { return subtitle; };
        s.activeItemDescription = [this] { return description; };
        s.stationLogoAddress = [this] { return logo; };
        s.requestActiveItemArtwork = [this](OVPlayerViewControllerServices::ImageCompletion completion) {
            artworkRequests.push_back(std::move(completion));
        };
        s.canPlayNext = [this] { return canNext; };
        s.canPlayPrevious = [this] { return canPrevious; };
        s.setShuffleMode = [this](bool on) { calls.push_back(on ? "shuffle on" : "shuffle off"); };
        s.applyRepeatMode = [this] { calls.emplace_back("apply repeat"); };
        s.hasActiveCollection = [this] { return activeCollection; };
        s.countActiveCollectionItems = [this](std::function<void(size_t)> completion) {
            countRequests.push_back(std::move(completion));
        };
        s.appendToUserUpNext = [this](const std::vector<std::string>& paths) { dropped.push_back(paths); };
        s.playerViewModelObject = [this]() -> const void* { return &viewModelTag; };
        s.toggleBrowser = [this] { calls.emplace_back("toggle browser"); };
        s.isBrowserVisible = [this] { return browserVisible; };
        s.isLibraryScreenOpen = [this] { return libraryOpen; };
        s.exitEqualizerEditingIfNeeded = [this] { calls.emplace_back("exit equalizer editing"); };
        s.mainWindow = [this] { return mainWindow; };
        s.acknowledgePlayerOnboarding = [this] { calls.emplace_back("onboarding ok"); };
        s.makeUpNextPanel = [this] {
            auto panel = std::make_shared<ui::ViewController>();
            // The size is the pop-over's 287 by 342 less the content margins: 287 - 3 - 3 = 281
            // and 342 - 3 - 13 = 326.
            panel->setView(std::make_shared<ui::View>(ui::Rect{0, 0, 281, 326}));
            // Keeping the panel lets a test compare it with the one the bar shows and count how
            // many were made.
            upNextPanels.push_back(panel);
            return panel;
        };
        return s;
    }
};
