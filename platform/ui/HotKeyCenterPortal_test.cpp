/*
 * Checks the portal-backed hot keys end to end: registrations made through the centre are bound at
 * a fake desktop service on a private session bus, and activations emitted by that service come
 * back as ids in `calls_`. Binding and signals travel asynchronously, so the tests pump the main
 * run loop until a condition holds before they compare. Where a signal must produce no call, a
 * later one that does is emitted after it, and its arrival shows the silent one was already
 * handled. The fake service must be ready before the centre opens.
 */
#include "platform/ui/HotKeyCenterPortal.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/system/testsupport/BusServiceThread.h"
#include "platform/system/testsupport/FakeDesktopServices.h"
#include "platform/ui/DesktopModifiers.h"
#include "platform/ui/KeyCodes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace ui {
namespace {

using Status = HotKeyCenter::Status;
using M = DesktopModifiers;

// A skip in SetUp also skips the test body, so the tests can use the bus address without checking
// it again.
class HotKeyCenterPortalTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus_.start()) {
            GTEST_SKIP() << "dbus-daemon is not available to run a private bus";
        }
    }

    // The handler is set before a test registers anything, so no activation can arrive unrecorded.
    // It captures the fixture, whose `calls_` outlives the centre because each test keeps its
    // centre in a local variable.
    std::unique_ptr<HotKeyCenterPortal> open() {
        auto center = HotKeyCenterPortal::open(bus_.address());
        center->setHandler([this](uint32_t id) { calls_.push_back(id); });
        return center;
    }

    fnd::test::PrivateSessionBus bus_;
    std::vector<uint32_t> calls_;
};

TEST_F(HotKeyCenterPortalTest, EightKeysAreBoundOnceInTheTriggerFormAndActivationsCallTheHandler) {
    sys::test::FakeDesktopServices services(bus_.address(), true, false, true, 1);
    ASSERT_TRUE(services.ready());
    auto center = open();
    struct Case {
        uint16_t key;
        uint32_t modifiers;
        const char* trigger;
    };
    // The service's Command becomes CTRL and its Control becomes LOGO, so kLeftArrow with
    // kServiceControl expects "LOGO+Left". Modifiers come in the order CTRL, ALT, SHIFT, LOGO, as
    // the F19 row with the whole mask shows.
    const Case cases[] = {
        {KeyCodes::kK, M::kServiceCommand | M::kServiceOption, "CTRL+ALT+k"},
        {KeyCodes::kF5, 0, "F5"},
        {KeyCodes::k1, M::kServiceCommand | M::kServiceShift, "CTRL+SHIFT+1"},
        {KeyCodes::kLeftArrow, M::kServiceControl, "LOGO+Left"},
        {KeyCodes::kF19, M::kServiceMask, "CTRL+ALT+SHIFT+LOGO+F19"},
        {KeyCodes::kSpace, M::kServiceCommand, "CTRL+space"},
        {KeyCodes::kSlash, M::kServiceOption, "ALT+slash"},
        {KeyCodes::kKeypadPlus, M::kServiceOption, "ALT+KP_Add"},
    };
    // The run loop does not turn between these calls, so all eight land in one pass and must
    // produce a single bind. Ids start at 1 to match "hotkey-1" to "hotkey-8".
    for (uint32_t i = 0; i < 8; ++i) {
        ASSERT_EQ(
            center->registerHotKey(cases[i].key, cases[i].modifiers, i + 1, "Hot key " + std::to_string(i + 1)).status,
            Status::Ok);
    }
    ASSERT_TRUE(sys::test::pumpMainUntil([&] { return services.boundShortcuts().size() == 8; }));
    EXPECT_EQ(services.bindCount(), 1) << "a list of keys is one bind";
    const std::vector<sys::GlobalShortcutsPortal::Shortcut> bound = services.boundShortcuts();
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(bound[i].id, "hotkey-" + std::to_string(i + 1));
        EXPECT_EQ(bound[i].description, "Hot key " + std::to_string(i + 1));
        EXPECT_EQ(bound[i].preferredTrigger, cases[i].trigger);
    }

    // The second name has the right prefix but no registration, the third a foreign prefix. Both
    // sit between valid ones, so once 2 has followed 4 they are known to have called nothing.
    services.emitActivated("hotkey-4");
    services.emitActivated("hotkey-42");
    services.emitActivated("other-1");
    services.emitActivated("hotkey-2");
    ASSERT_TRUE(sys::test::pumpMainUntil([&] { return calls_.size() >= 2; }));
    EXPECT_EQ(calls_, (std::vector<uint32_t>{4, 2}));

    // Once the portal has shown that it reports releases, a second activation while held is a repeat.
    services.emitDeactivated("hotkey-2");
    // Traced: 3 fires, the second 3 is a repeat and is dropped, the release arms it again, 3 fires
    // once more, and 8 marks the end. That adds three calls to the two before.
    services.emitActivated("hotkey-3");
    services.emitActivated("hotkey-3");
    services.emitDeactivated("hotkey-3");
    services.emitActivated("hotkey-3");
    services.emitActivated("hotkey-8");
    ASSERT_TRUE(sys::test::pumpMainUntil([&] { return calls_.size() >= 5; }));
    EXPECT_EQ(calls_, (std::vector<uint32_t>{4, 2, 3, 3, 8}));
}

TEST_F(HotKeyCenterPortalTest, AChangedSetIsBoundAgainInAFreshSession) {
    sys::test::FakeDesktopServices services(bus_.address(), true, false, true, 1);
    ASSERT_TRUE(services.ready());
    auto center = open();
    HotKeyCenter::Ref k = center->registerHotKey(KeyCodes::kK, M::kServiceCommand, 1).ref;
    center->registerHotKey(KeyCodes::kJ, M::kServiceCommand, 2);
    ASSERT_TRUE(sys::test::pumpMainUntil([&] { return services.boundShortcuts().size() == 2; }));

    // Removing one key leaves a set of one, so the second bind must carry hotkey-2 alone.
    center->unregisterHotKey(k);
    ASSERT_TRUE(sys::test::pumpMainUntil([&] { return services.bindCount() == 2; }));
    ASSERT_EQ(services.boundShortcuts().size(), 1u);
    EXPECT_EQ(services.boundShortcuts()[0].id, "hotkey-2");
    ASSERT_EQ(services.createdSessions().size(), 2u);
    // The old session's closing is awaited separately, as it need not be visible yet when the
    // second bind is.
    ASSERT_TRUE(sys::test::pumpMainUntil([&] { return !services.closedSessions().empty(); }));
    EXPECT_EQ(services.closedSessions()[0], services.createdSessions()[0]);

    services.emitActivated("hotkey-1");
    services.emitActivated("hotkey-2");
    ASSERT_TRUE(sys::test::pumpMainUntil([&] { return !calls_.empty(); }));
    EXPECT_EQ(calls_, std::vector<uint32_t>{2}) << "an unregistered key calls nothing";
}

TEST_F(HotKeyCenterPortalTest, WithoutThePortalOrBelowVersionOneEveryKeyIsUnavailable) {
    fnd::LogCapture log;
    {
        sys::test::FakeDesktopServices services(bus_.address(), true, false, false);
        ASSERT_TRUE(services.ready());
        auto center = open();
        EXPECT_EQ(center->registerHotKey(KeyCodes::kK, M::kServiceCommand, 1).status, Status::Unavailable);
        EXPECT_EQ(center->registerHotKey(KeyCodes::kJ, M::kServiceCommand, 2).status, Status::Unavailable);
        EXPECT_TRUE(center->registrations().empty());
    }
    {
        sys::test::FakeDesktopServices services(bus_.address(), true, false, true, 0);
        ASSERT_TRUE(services.ready());
        auto center = open();
        EXPECT_EQ(center->registerHotKey(KeyCodes::kK, M::kServiceCommand, 1).status, Status::Unavailable);
        EXPECT_EQ(services.bindCount(), 0);
    }
    // Zero is accepted as well as one: the note appears once per process, so an earlier centre may
    // have used it up before this capture began.
    int notes = 0;
    for (const fnd::LogCapture::Entry& entry : log.entries()) {
        notes += entry.message.find("hot keys are off") != std::string::npos ? 1 : 0;
    }
    EXPECT_LE(notes, 1) << "said once per process";
}

TEST_F(HotKeyCenterPortalTest, AWaylandSessionUsesThePortal) {
    sys::test::FakeDesktopServices services(bus_.address(), true, false, true, 1);
    ASSERT_TRUE(services.ready());
    const char* old = std::getenv("XDG_SESSION_TYPE");
    // Copied because setenv may invalidate the pointer getenv returned.
    const std::string saved = old ? old : "";
    setenv("XDG_SESSION_TYPE", "wayland", 1);
    std::unique_ptr<HotKeyCenter> center = HotKeyCenter::create(bus_.address());
    // Restored before the expectations, so a failure cannot leave the changed session type to
    // later tests.
    if (old) {
        setenv("XDG_SESSION_TYPE", saved.c_str(), 1);
    } else {
        unsetenv("XDG_SESSION_TYPE");
    }
    EXPECT_NE(dynamic_cast<HotKeyCenterPortal*>(center.get()), nullptr);
    EXPECT_EQ(center->registerHotKey(KeyCodes::kK, M::kServiceCommand, 1).status, Status::Ok);
}

} // namespace
} // namespace ui
