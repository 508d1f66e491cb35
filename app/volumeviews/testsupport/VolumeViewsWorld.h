#pragma once

// The per-application list's world: the real driver in the manual-clock plug-in host (a fresh copy per test), a
// desktop of processes and running applications the client-list generator reads, and the director's part (one
// controller for the virtual device, started on demand) installed in the volume environment. Header only: the
// tests link the driver's test support, the folder's library does not.

#include "app/settings/OVDefaults.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "app/volume/OVAppwideVolumeController.h"
#include "app/volume/OVOtherAppsVolumeVM.h"
#include "app/volume/OVVolumeEnvironment.h"
#include "app/volumeviews/OVAppListViewController.h"
#include "app/volumeviews/OVOtherAppsTableCellView.h"
#include "app/volumeviews/testsupport/ApplicationDesktop.h"
#include "driver/testsupport/DriverTestFixture.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/testsupport/BusServiceThread.h"
#include "platform/ui/OutlineView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace volumeviewstest {

class VolumeViewsWorld : public drivertest::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        home_ = std::make_unique<settings::test::TemporaryHome>();
        fnd::UserDefaults::resetStandardUserDefaults();
        OVVolumeEnvironment::reset();
        // The program's own bundle beside the build (the rows' pictures).
        const std::string bundle =
            fnd::Paths::deletingLastComponent(fnd::Paths::deletingLastComponent(fnd::Process::executablePath())) +
            "/share/orvo3d";
        if (fnd::FileSystem::isDirectory(bundle)) {
            ::setenv(fnd::Bundle::kBundleDirEnvironmentKey, bundle.c_str(), 1);
        }
        OVVolumeEnvironment::setAppwideVolumeController([this] { return controller; });
        OVVolumeEnvironment::setStartDriverService([this] {
            if (!controller) {
                controller = OVAppwideVolumeController::create(device(), workspace());
            }
            if (!controller->isServiceRunning()) {
                controller->startService();
            }
        });
    }
    void TearDown() override {
        if (controller) {
            controller->stopService();
        }
        controller.reset();
        OVVolumeEnvironment::reset();
        home_.reset();
        DriverTest::TearDown();
    }

    // An application that has the virtual device open: its process in its own scope under the service manager, a
    // running application named `name` (none when empty) and a client of the device.
    void addApplication(pid_t pid, const std::string& applicationId, const std::string& name) {
        desktop.addApplication(pid, applicationId, name);
        ASSERT_NE(host().addClient(device(), pid, applicationId), 0u);
    }
    OVAudioClientListGenerator::Workspace workspace() const { return desktop.workspace(); }

    // Per-application volume switched on as the director does, once its first list is there.
    void startPerApplicationVolume() {
        OVVolumeEnvironment::runStartDriverService();
        ASSERT_TRUE(sys::test::pumpMainUntil([&] { return controller && controller->audioClientList(); }));
    }

    // The list as a pop-over makes it: a new view model (which has the controller's list at once) and the list.
    std::unique_ptr<OVAppListViewController> makeList() {
        return std::make_unique<OVAppListViewController>(std::make_shared<OVOtherAppsVolumeVM>());
    }

    // The row's cell as the outline lays it out.
    static OVOtherAppsTableCellView* cell(OVAppListViewController& list, int row) {
        return dynamic_cast<OVOtherAppsTableCellView*>(list.applistOutlineView->viewAtColumn(0, row, true));
    }
    // The controller's row of the application (its client id).
    std::shared_ptr<OVAudioClient> client(const std::string& clientId) const {
        for (const auto& row : controller->audioClientList()->audioClientList()) {
            if (row->clientID() == clientId) {
                return row;
            }
        }
        return nullptr;
    }
    static void setPerApplicationVolume(bool on) { OVDefaults::sharedDefaults()->setApplicationWideVolumeState(on); }

    std::shared_ptr<OVAppwideVolumeController> controller;
    ApplicationDesktop desktop;

private:
    std::unique_ptr<settings::test::TemporaryHome> home_;
};

} // namespace volumeviewstest
