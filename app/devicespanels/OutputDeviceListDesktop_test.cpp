// The output-device list over a private desktop sound server: a click on a row makes that sink the server's default.
#include "app/core/testsupport/CoreTestHome.h"
#include "app/devices/Device.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devicespanels/OVOutputDeviceHandlerVC.h"
#include "app/devicespanels/OVOutputDeviceTableView.h"

#include "platform/audio/hal/System.h"
#include "platform/audio/hal/desktop/DesktopBackend.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/audio/hal/testsupport/ServerPoll.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace hal;

// The members are destroyed in reverse order of declaration, so the home and the test server
// outlive whatever is built on them. TearDown still has to let go of the list and the manager by
// hand, because they must be gone before the backend is uninstalled.
class OutputDeviceListDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVO_REQUIRE_DESKTOP_SERVER(server);
        DesktopBackend::Options options;
        options.runtimeDirectory = server.runtimeDirectory();
        options.serverVariable = std::string();
        backend = DesktopBackend::install(options, System::shared());
        ASSERT_TRUE(backend->waitUntilReady(30)) << "no connection to the test server";
        backend->sync();
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the window and the
        // backend may both be null here.
        if (window) {
            window->orderOut();
            window->setContentViewController(nullptr);
        }
        list.reset();
        manager.reset();
        if (backend) {
            backend->uninstall();
        }
    }

    core::test::CoreTestHome home;
    // The two adjacent literals join into one module line, which gives the server a second sink
    // named ci_other. The test looks for that name as the device's uid.
    test::DesktopTestServer server{{"module-null-sink sink_name=ci_other rate=48000 channels=2 "
                                    "sink_properties=device.description=Other"}};
    std::shared_ptr<DesktopBackend> backend;
    std::shared_ptr<OrvoDeviceManager> manager;
    std::shared_ptr<OVOutputDeviceHandlerVC> list;
    std::shared_ptr<ui::Window> window;
};

TEST_F(OutputDeviceListDesktopTest, ARowClickMakesThatSinkTheServersDefault) {
    const ObjectID out = backend->deviceWithUID(test::DesktopTestServer::kOutputSink);
    ASSERT_NE(out, 0u);
    // The default must start at the other sink, or the final check could pass without the click
    // having changed anything.
    ASSERT_EQ(server.defaultSink(), test::DesktopTestServer::kOutputSink);
    manager = OrvoDeviceManager::create();
    manager->reloadDevicesExcludingVirtual();
    manager->setActiveDeviceId(out);

    list = std::make_shared<OVOutputDeviceHandlerVC>(manager);
    window = std::make_shared<ui::Window>(ui::Rect{0, 0, 160, 180}, ui::Window::kBorderless);
    window->setContentViewController(list);
    window->makeKeyAndOrderFront();
    window->contentView()->layoutSubtreeIfNeeded();
    window->display();

    // Stays -1 when no row carries the uid, which the assertion after the loop turns into a
    // failure.
    int other = -1;
    for (size_t row = 0; row < manager->devices().size(); ++row) {
        if (manager->devices()[row].uid() == "ci_other") {
            other = static_cast<int>(row);
        }
    }
    ASSERT_GE(other, 0) << "the second sink is listed";
    ASSERT_NE(other, list->currentSelectedRow());
    // A null target view converts to window coordinates, which is what the click expects. The
    // row's place is only meaningful after the layout pass above.
    const ui::Rect row = list->tableView->convertRectToView(list->tableView->rectOfRow(other), nullptr);
    auto& headless = dynamic_cast<ui::HeadlessWindowServer&>(ui::Application::shared().windowServer());
    headless.click(*window, {row.midX(), row.midY()});

    EXPECT_EQ(list->currentSelectedRow(), other);
    // The selection is checked at once, but the server's default is polled because the change may
    // reach it after the click has returned.
    EXPECT_TRUE(test::eventually([&] { return server.defaultSink() == "ci_other"; }, 30))
        << "the server's default sink is " << server.defaultSink();
}

} // namespace
