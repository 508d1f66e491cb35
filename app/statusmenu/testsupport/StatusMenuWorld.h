#pragma once

// The status view in a fresh process: the core's home on the headless server with a manual clock, the real settings
// store, audio system and actions (effectstest::ActionsTestHome: headphone output, every effect set up, the product
// on), simulated output devices (a built-in output the default), a recording player, and the status view's own
// services answered by the fields below. A status view is made as a host makes it (the status menu, or the volume
// column's pop-over in AppVolume mode), hosted by a recording delegate that sizes a borderless window to what it is
// told. Headers only.

#include "app/core/testsupport/CoreTestHome.h"
#include "app/devices/testsupport/SimulatedDevices.h"
#include "app/effects/testsupport/ActionsTestHome.h"
#include "app/mainwindow/OVMainPanels.h"
#include "app/statusmenu/OVStatusBoostServices.h"
#include "app/statusmenu/OVStatusEqualizerServices.h"
#include "app/statusmenu/OVStatusMenuServices.h"
#include "app/statusmenu/OVStatusSurroundServices.h"
#include "app/statusmenu/OVStatusViewController.h"
#include "app/volume/OVAudioClient.h"
#include "app/volume/OVAudioClientList.h"
#include "app/volume/OVOtherAppsVolumeVM.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace statusmenutest {

// The host: records every size it is told and each of the other three calls, and runs `resized` after a size.
class RecordingHost : public OVStatusViewControllerDelegate {
public:
    void statusViewDidResize(double width, double height) override {
        widths.push_back(width);
        heights.push_back(height);
        if (resized) {
            resized(width, height);
        }
    }
    void closeStatusView() override { ++closes; }
    void otherAppsViewDidExpand() override { ++expands; }
    void otherAppsViewDidCollapse() override { ++collapses; }

    // The last height told; 0 before any.
    double lastHeight() const { return heights.empty() ? 0 : heights.back(); }
    void clear() {
        widths.clear();
        heights.clear();
        closes = expands = collapses = 0;
    }

    std::vector<double> widths;
    std::vector<double> heights;
    int closes = 0;
    int expands = 0;
    int collapses = 0;
    std::function<void(double, double)> resized;
};

// The player the mini player drives: it keeps the active item the test gives and counts the commands.
class RecordingPlayer : public OVPlayerControl {
public:
    Status playerStatus() const override { return status; }
    void playNext() override { ++nexts; }
    void playPrevious() override { ++previouses; }
    void pausePlayback() override { ++pauses; }
    void startPlayback() override { ++starts; }
    // The queue is the test: refreshing keeps what the test set.
    void refreshActiveMediaItem() override { ++refreshes; }

    Status status = Status::uninitialized;
    int nexts = 0;
    int previouses = 0;
    int pauses = 0;
    int starts = 0;
    int refreshes = 0;
};

class StatusMenuWorld {
public:
    StatusMenuWorld() : core_(std::make_unique<core::test::CoreTestHome>()) {
        devices_ = std::make_unique<devicestest::SimulatedDevices>();
        builtIn = devices_->builtIn();
        devices_->setDefaultOutput(builtIn);
        devicestest::SimulatedDevices::settle();
        effects_ = std::make_unique<effectstest::ActionsTestHome>();
        // The program's own bundle beside the build (pictures and texts); after the settings' home, which points
        // the variable at its own empty bundle.
        const std::string bundle =
            fnd::Paths::deletingLastComponent(fnd::Paths::deletingLastComponent(fnd::Process::executablePath())) +
            "/share/orvo3d";
        if (fnd::FileSystem::isDirectory(bundle)) {
            setenv(fnd::Bundle::kBundleDirEnvironmentKey, bundle.c_str(), 1);
        }
        player = std::make_shared<RecordingPlayer>();
        OVStatusMenuServices::setShared(services());
        OVStatusViewController::registerClass();
    }

    ~StatusMenuWorld() {
        closeWindow();
        view.reset();
        host.reset();
        // Every section's seams too, so nothing a test installed reaches the next.
        OVStatusMenuServices::setShared({});
        OVStatusBoostServices::setShared({});
        OVStatusSurroundServices::setShared({});
        OVStatusEqualizerServices::setShared({});
        effects_.reset();
        devices_.reset();
        core_.reset();
    }

    StatusMenuWorld(const StatusMenuWorld&) = delete;
    StatusMenuWorld& operator=(const StatusMenuWorld&) = delete;

    // ---- Making and hosting a status view.

    // The status menu's instance as the status item makes it: delegate, isStatusMenu, mode Normal, the view models;
    // its view loaded, in a window sized by what it tells, on screen, and laid out at the first refreshLayout.
    std::shared_ptr<OVStatusViewController> makeStatusMenu() {
        auto made = makeHosted(true);
        made->setStatusMenuMode(OVStatusMenuMode::eStatusMenuModeNormal);
        made->setUpViewModels();
        show(made);
        made->refreshLayout();
        return made;
    }

    // The volume column's pop-over instance: delegate, isStatusMenu false, mode AppVolume, a new applistVM, the
    // observers only; on screen and laid out.
    std::shared_ptr<OVStatusViewController> makePopOverView() {
        auto made = makeHosted(false);
        made->setStatusMenuMode(OVStatusMenuMode::eStatusMenuModeAppVolume);
        made->applistVM = std::make_shared<OVOtherAppsVolumeVM>();
        made->registerObservers();
        show(made);
        made->refreshLayout();
        return made;
    }

    // Puts the view in a borderless window of the host's size and orders it in (viewWillAppear runs).
    void show(const std::shared_ptr<OVStatusViewController>& controller) {
        closeWindow();
        const std::shared_ptr<ui::View>& content = controller->view();
        window_ = std::make_shared<ui::Window>(ui::Rect{0, 0, OVStatusMenuPanel::kWidth, content->frame().height()},
                                               ui::Window::kBorderless);
        window_->setContentViewController(controller);
        window_->orderFront();
        render();
    }

    void closeWindow() {
        if (window_) {
            window_->orderOut();
            window_->setContentViewController(nullptr);
            window_.reset();
        }
    }

    ui::Window* window() { return window_.get(); }
    // Lays out and draws the window afresh.
    void render() {
        if (!window_) {
            return;
        }
        window_->contentView()->layoutSubtreeIfNeeded();
        if (view && view->mTableView) {
            view->mTableView->layoutVisibleRows();
        }
        window_->display();
    }

    // ---- The table as it stands.

    ui::TableView& table() { return *view->mTableView; }
    int rows() { return table().numberOfRows(); }
    double rowHeight(int row) { return table().rectOfRow(row).height(); }
    std::vector<std::string> identifiers() {
        std::vector<std::string> names;
        for (int row = 0; row < view->rowCount(); ++row) {
            names.push_back(view->rowIdentifier(row));
        }
        return names;
    }
    // The cell view of a row, made when it is not laid out.
    ui::View* cell(int row) { return table().viewAtColumn(0, row, true); }

    // ---- The outside world.

    void setTapCapture(bool on) {
        fnd::UserDefaults::standardUserDefaults()->setBool(OVStatusViewController::kShouldUseTapPlaythroughKey, on);
    }
    void setOrvoState(bool on) {
        fnd::UserDefaults::standardUserDefaults()->setBool(OVStatusViewController::kOrvoStateKey, on);
    }
    // The per-application list the heights count: that many application rows and group rows (category 0).
    void setAppClients(int applications, int groups) {
        appClients = std::make_shared<OVAudioClientList>();
        for (int i = 0; i < groups + applications; ++i) {
            auto client = std::make_shared<OVAudioClient>();
            client->setCategory(i < groups ? OVAudioClient::Group : OVAudioClient::Application);
            client->setClientName("Client " + std::to_string(i));
            appClients->addAudioClient(client);
        }
    }
    void setMediaItem(bool present) {
        player->setActiveMediaItem(present ? std::optional<OVMediaItemRef>(OVMediaItemRef{"item-1", "/music/a.mp3"})
                                           : std::nullopt);
    }
    // Output devices besides the built-in one (simulated, USB), settled into the main queue.
    void addOutputDevices(int count) {
        for (int i = 0; i < count; ++i) {
            devices_->add("USB Output " + std::to_string(++addedDevices_), hal::kAudioDeviceTransportTypeUSB);
        }
        devicestest::SimulatedDevices::settle();
    }
    devicestest::SimulatedDevices& devices() { return *devices_; }

    void post(const std::string& name, fnd::Value userInfo = {}) {
        fnd::NotificationCenter::defaultCenter().post(name, nullptr, std::move(userInfo));
    }

    // Lets `seconds` pass on the manual clock with the main loop turning.
    void advance(double seconds) {
        clock_->advance(seconds);
        for (int i = 0; i < 10; ++i) {
            fnd::RunLoop::main().runOnce();
        }
    }

    // A click at a view's centre, through the application as a user's would come.
    void click(const ui::View& target) {
        const ui::Rect rect = target.convertRectToView(target.bounds(), nullptr);
        const ui::Point point{rect.midX(), rect.midY()};
        auto& app = ui::Application::shared();
        app.sendEvent(ui::Event::mouseEvent(ui::Event::Type::LeftMouseDown, point, window_->windowNumber()));
        app.sendEvent(ui::Event::mouseEvent(ui::Event::Type::LeftMouseUp, point, window_->windowNumber()));
    }

    effectstest::ActionsTestHome& effects() { return *effects_; }
    // Installs the services answered by the fields (again, after a field the services read once changed).
    void installServices() { OVStatusMenuServices::setShared(services()); }

    // The services' answers.
    bool systemwidePossible = true;
    std::string autoEQModel;
    // The per-application list in place of the view model's (none: the view model's own).
    std::shared_ptr<OVAudioClientList> appClients;
    // Whether the content-source row is shown; read at every ask. Reset it and call installServices() to leave the
    // rule to the content-source section.
    std::optional<bool> contentSourceShown = false;
    // The services' records.
    int volumeSounds = 0;
    int mainWindowShows = 0;
    int terminations = 0;

    hal::ObjectID builtIn = 0;
    std::shared_ptr<RecordingPlayer> player;
    // A test's own player in place of the recording one (the view reads it through playerVM()).
    std::shared_ptr<OVPlayerControl> ownPlayer;
    std::shared_ptr<RecordingHost> host;
    std::shared_ptr<OVStatusViewController> view;

private:
    OVStatusMenuServices services() {
        OVStatusMenuServices s;
        s.isSystemwideProcessingPossible = [this] { return systemwidePossible; };
        s.autoEQHeadphoneModel = [this] { return autoEQModel; };
        if (contentSourceShown) {
            s.isContentSourceShown = [this] { return contentSourceShown.value_or(false); };
        }
        s.playerControl = [this]() -> OVPlayerControl& { return ownPlayer ? *ownPlayer : *player; };
        s.appClientList = [this]() -> std::shared_ptr<OVAudioClientList> {
            if (appClients) {
                return appClients;
            }
            return view && view->applistVM ? view->applistVM->audioClientList() : nullptr;
        };
        s.playVolumeChangeSound = [this] { ++volumeSounds; };
        s.showMainWindow = [this] { ++mainWindowShows; };
        s.terminate = [this] { ++terminations; };
        return s;
    }

    std::shared_ptr<OVStatusViewController> makeHosted(bool statusMenu) {
        closeWindow();
        view.reset();
        host = std::make_shared<RecordingHost>();
        host->resized = [this](double width, double height) {
            if (window_) {
                window_->setContentSize({width, height});
            }
        };
        view = std::make_shared<OVStatusViewController>();
        view->setDelegate(host);
        view->setIsStatusMenu(statusMenu);
        return view;
    }

    fnd::ScopedManualClock clock_;
    std::unique_ptr<core::test::CoreTestHome> core_;
    std::unique_ptr<devicestest::SimulatedDevices> devices_;
    std::unique_ptr<effectstest::ActionsTestHome> effects_;
    std::shared_ptr<ui::Window> window_;
    int addedDevices_ = 0;
};

} // namespace statusmenutest
