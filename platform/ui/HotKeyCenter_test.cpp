/*
 * These tests drive a simulated hot key centre: they register key and modifier combinations, fake
 * presses of them, and check which ids reach the handler and which registrations remain. The
 * shared fixture installs a handler that appends each id to a list, so a test reads the list to
 * see what fired and in what order. The last test works without the fixture and covers replacing
 * the process-wide centre.
 */
#include "platform/ui/HotKeyCenter.h"

#include "platform/ui/DesktopModifiers.h"
#include "platform/ui/HotKeyCenterSimulated.h"
#include "platform/ui/KeyCodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace ui {
namespace {

constexpr uint32_t kCmdOption = DesktopModifiers::kServiceCommand | DesktopModifiers::kServiceOption;

class HotKeyCenterTest : public ::testing::Test {
protected:
    HotKeyCenterTest() {
        // The handler reaches the list through `this`, so it is installed in the constructor body,
        // when both members already exist.
        center_.setHandler([this](uint32_t id) { calls_.push_back(id); });
    }

    HotKeyCenterSimulated center_;
    std::vector<uint32_t> calls_;
};

TEST_F(HotKeyCenterTest, APressCallsTheHandlerOnceAndRepeatsNever) {
    // ASSERT rather than EXPECT, because without a registration the later checks would say nothing
    // about presses.
    ASSERT_EQ(center_.registerHotKey(KeyCodes::kK, kCmdOption, 7).status, HotKeyCenter::Status::Ok);
    center_.press(KeyCodes::kK, kCmdOption);
    // The third argument marks the press as a repeat; two of them follow one real press, and the
    // list must still hold a single 7.
    center_.press(KeyCodes::kK, kCmdOption, true);
    center_.press(KeyCodes::kK, kCmdOption, true);
    EXPECT_EQ(calls_, std::vector<uint32_t>{7});

    // The event-flag layout names the same combination; other modifiers or keys are other combinations.
    center_.press(KeyCodes::kK, DesktopModifiers::kCommand | DesktopModifiers::kOption);
    // One modifier short of the registered pair, so it must not match; the next press has the
    // right modifiers but another key. Only the event-flag press above adds the second 7.
    center_.press(KeyCodes::kK, DesktopModifiers::kServiceCommand);
    center_.press(KeyCodes::kJ, kCmdOption);
    EXPECT_EQ(calls_, (std::vector<uint32_t>{7, 7}));
}

TEST_F(HotKeyCenterTest, TenRegistrationsThenUnregisteringTwice) {
    const uint16_t keys[] = {KeyCodes::kA,       KeyCodes::kB,         KeyCodes::kC, KeyCodes::kF13,   KeyCodes::kF19,
                             KeyCodes::kKeypad5, KeyCodes::kLeftArrow, KeyCodes::k1, KeyCodes::kSlash, KeyCodes::kF1};
    std::vector<HotKeyCenter::Ref> refs;
    for (uint32_t i = 0; i < 10; ++i) {
        // Ids run from 1 to 10 while indexes start at 0, so kF19 at index 4 gets id 5, the value
        // expected after the press below.
        HotKeyCenter::Result result = center_.registerHotKey(keys[i], kCmdOption, i + 1);
        ASSERT_EQ(result.status, HotKeyCenter::Status::Ok) << i;
        EXPECT_NE(result.ref, HotKeyCenter::kNoRef);
        refs.push_back(result.ref);
    }
    EXPECT_EQ(center_.registrations().size(), 10u);
    center_.press(KeyCodes::kF19, kCmdOption);
    EXPECT_EQ(calls_, std::vector<uint32_t>{5});

    // The second pass hands back references that are already released, and kNoRef follows; none of
    // these may raise the remove count above 10.
    for (int pass = 0; pass < 2; ++pass) {
        for (HotKeyCenter::Ref ref : refs) {
            center_.unregisterHotKey(ref);
        }
    }
    center_.unregisterHotKey(HotKeyCenter::kNoRef);
    EXPECT_TRUE(center_.registrations().empty());
    EXPECT_EQ(center_.removeCount(), 10) << "a freed registration is never released again";
    for (uint16_t key : keys) {
        center_.press(key, kCmdOption);
    }
    EXPECT_EQ(calls_, std::vector<uint32_t>{5});

    // The combinations are free again, under new handles.
    HotKeyCenter::Result again = center_.registerHotKey(KeyCodes::kA, kCmdOption, 1);
    EXPECT_EQ(again.status, HotKeyCenter::Status::Ok);
    // A new reference must differ from the ten old ones, otherwise a stale copy could release the
    // new registration.
    EXPECT_EQ(std::count(refs.begin(), refs.end(), again.ref), 0);
}

TEST_F(HotKeyCenterTest, RefusedRegistrationsKeepNothing) {
    ASSERT_EQ(center_.registerHotKey(KeyCodes::kK, kCmdOption, 1).status, HotKeyCenter::Status::Ok);
    // Marks the combination as taken outside this centre, so the refusal does not come from the
    // centre's own registrations.
    center_.setTaken(KeyCodes::kJ, kCmdOption, true);
    struct Case {
        const char* name;
        uint16_t key;
        uint32_t modifiers;
        HotKeyCenter::Status status;
    };
    const Case cases[] = {
        {"held here already", KeyCodes::kK, kCmdOption, HotKeyCenter::Status::InUse},
        {"held by another program", KeyCodes::kJ, kCmdOption, HotKeyCenter::Status::InUse},
        {"no key", KeyCodes::kUnknown, kCmdOption, HotKeyCenter::Status::Unavailable},
        {"key on no keyboard", 0x7F, kCmdOption, HotKeyCenter::Status::Unavailable},
    };
    for (const Case& c : cases) {
        HotKeyCenter::Result result = center_.registerHotKey(c.key, c.modifiers, 2);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.ref, HotKeyCenter::kNoRef) << c.name;
    }
    // With the centre unavailable even a free combination is refused, so kL, which nobody holds,
    // is used here.
    center_.setAvailable(false);
    EXPECT_EQ(center_.registerHotKey(KeyCodes::kL, kCmdOption, 3).status, HotKeyCenter::Status::Unavailable);
    // Only the first kK registration is left; the five refused attempts added nothing.
    EXPECT_EQ(center_.registrations().size(), 1u);
    center_.press(KeyCodes::kJ, kCmdOption);
    EXPECT_TRUE(calls_.empty());
}

TEST_F(HotKeyCenterTest, AHandlerMayUnregisterItsOwnKey) {
    HotKeyCenter::Ref ref = center_.registerHotKey(KeyCodes::kK, kCmdOption, 4).ref;
    // This replaces the fixture's handler. It captures the local `ref` by reference, so presses
    // must stay within this test body.
    center_.setHandler([&](uint32_t id) {
        calls_.push_back(id);
        center_.unregisterHotKey(ref);
    });
    center_.press(KeyCodes::kK, kCmdOption);
    // The first press removed the registration from inside the handler, so this one finds nothing
    // and the list stays at one entry.
    center_.press(KeyCodes::kK, kCmdOption);
    EXPECT_EQ(calls_, std::vector<uint32_t>{4});
    EXPECT_TRUE(center_.registrations().empty());
}

TEST(HotKeyCenterSharedTest, TestsInstallTheProcesssCentre) {
    auto simulated = std::make_unique<HotKeyCenterSimulated>();
    // The raw pointer is taken before the move, since `simulated` is empty afterwards and the
    // address is needed for the comparison.
    HotKeyCenterSimulated* installed = simulated.get();
    HotKeyCenter::setShared(std::move(simulated));
    EXPECT_EQ(&HotKeyCenter::shared(), installed);
    HotKeyCenter::setShared(nullptr);
}

} // namespace
} // namespace ui
