/*
 * Checks a cell of the remote device list with a real store and model behind it. The first test
 * presses the remove button, whose tag names the row, and follows the press through
 * OVRemoteDevicesModel::forgetDevice to the store and on to the delegate. What the store still
 * holds and how often the delegate was told are compared for several mixes of model, delegate and
 * row. The other tests look at the layer and at the constraint that slides the label over the
 * remove button.
 */
#include "app/remote/OVRemoteDeviceCell.h"

#include "app/controls/OVRemoteCellDelegate.h"
#include "app/remote/OVRemoteDevicesModel.h"

#include "frameworks/nearbykit/LTDevice.h"
#include "frameworks/nearbykit/LTDeviceStore.h"
#include "frameworks/nearbykit/NearbyKitConstants.h"

#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct RemovalCounter : OVRemoteCellDelegate {
    void remoteDeviceRemoved() override { ++removed; }
    int removed = 0;
};

TEST(OVRemoteDeviceCellTest, RemovingForgetsTheTaggedPhoneOnlyWithAModelAndTellsADelegateWhenThereIsOne) {
    fnd::test::TemporaryHome home;
    struct Case {
        const char* name;
        bool model;
        bool delegate;
        int tag;
        std::vector<std::string> left;
        int told;
    };
    // The store keeps the newest first: Ben's phone is row 0.
    const std::vector<Case> cases = {
        {"no model", false, true, 0, {"Ben's phone", "Anna's phone"}, 0},
        {"model, no delegate", true, false, 1, {"Ben's phone"}, 0},
        {"model and delegate", true, true, 0, {"Anna's phone"}, 1},
        {"a row past the store", true, true, 5, {"Ben's phone", "Anna's phone"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = std::make_shared<LTDeviceStore>("test.remote.cell");
        // The cases share one store name, so whatever was kept under it must go before the
        // expected lists can hold.
        store->cleanupAllDevices();
        for (const char* phone : {"Anna's phone", "Ben's phone"}) {
            store->addDevice(LTDevice::deviceWithDisplayName(phone, kCompatibilityVersion));
        }
        OVRemoteDevicesModel::Service service;
        // deviceSession stays empty, so session() answers null and forgetDevice goes straight to
        // the removal, with no goodbye and no delayed drop.
        service.deviceStore = [store] { return store; };
        auto model = std::make_shared<OVRemoteDevicesModel>(service);
        auto cell = OVRemoteDeviceCell::makeCell();
        // Made in every case, attached or not, so that a count of 0 can be checked too.
        auto counter = std::make_shared<RemovalCounter>();
        if (c.model) {
            cell->remoteDeviceModel = model;
        }
        if (c.delegate) {
            cell->remoteCellDelegate = counter;
        }
        cell->removeButton->setTag(c.tag);
        cell->removeButton->performClick(nullptr);
        EXPECT_EQ(store->devices(), c.left);
        EXPECT_EQ(counter->removed, c.told);
    }
}

TEST(OVRemoteDeviceCellTest, TheCellIsLayerBackedOnAClearLayer) {
    auto cell = OVRemoteDeviceCell::makeCell();
    EXPECT_TRUE(cell->wantsLayer());
    ASSERT_NE(cell->layer(), nullptr);
    EXPECT_EQ(cell->layer()->backgroundColor(), ui::Color::clear());
}

TEST(OVRemoteDeviceCellTest, TheLabelTakesTheRemoveButtonsPlaceWhenItsLeadingEdgeMovesBack) {
    auto cell = OVRemoteDeviceCell::makeCell();
    const auto leading = cell->deviceLeading.lock();
    ASSERT_NE(leading, nullptr);
    const double buttonWidth = cell->removeButton->frame().width();
    // The constant counts from the button's trailing edge: with a button from 10 to 40, -30 puts
    // the label at 10 and 20 puts it at 60.
    leading->setConstant(-buttonWidth);
    cell->layoutSubtreeIfNeeded();
    EXPECT_DOUBLE_EQ(cell->deviceLabel->frame().minX(), cell->removeButton->frame().minX());
    leading->setConstant(20);
    cell->layoutSubtreeIfNeeded();
    EXPECT_DOUBLE_EQ(cell->deviceLabel->frame().minX(), cell->removeButton->frame().maxX() + 20);
    EXPECT_LT(cell->deviceLabel->frame().maxX(), cell->selectedButton->frame().minX());
}

} // namespace
