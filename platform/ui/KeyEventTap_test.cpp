/*
 * Drives a key event tap through a simulated back end: a test presses a key there and reads from
 * the result whether the tap swallowed it or let it pass. The fixture's callback runs on the tap's
 * own thread and records what it receives, so the test thread reads that record under the same
 * mutex. A press reaches the callback once trust is scripted, the tap is created, its combinations
 * are set and it is enabled. Further tests cover the thread's lifetime, a callback that throws and
 * the conversion to an application event.
 */
#include "platform/ui/KeyEventTap.h"

#include "platform/ui/DesktopModifiers.h"
#include "platform/ui/InputTrust.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/KeyEventTapSimulated.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace ui {
namespace {

using Answer = KeyEventTap::Answer;
using TapEvent = KeyEventTap::TapEvent;

constexpr uint64_t kCommandOption = DesktopModifiers::kCommand | DesktopModifiers::kOption;

// Counts the entries under /proc/self/task, one per thread of the process. Threads started by the
// test framework or a library count too, so tests compare with an earlier reading instead of a
// fixed number.
size_t threadCount() {
    return static_cast<size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}

TapEvent keyDown(uint16_t keyCode, uint64_t flags, bool repeat = false) {
    TapEvent event;
    event.keyCode = keyCode;
    event.flags = flags;
    event.isRepeat = repeat;
    return event;
}

// A tap over the simulated back end whose callback swallows ⌥⌘K and passes everything else, noting what it saw and
// on which thread.
class KeyEventTapTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Trust has to be granted before a test calls create, which returns nothing when the
        // answer is false.
        InputTrust::setScriptedAnswer([](bool) { return true; });
        backEnd = std::make_shared<KeyEventTapSimulated>();
    }
    void TearDown() override {
        // Members are destroyed in reverse order, so without this reset the mutex and both
        // containers would go before the tap whose callback uses them.
        tap.reset();
        InputTrust::setScriptedAnswer({});
    }
    void createTap() {
        tap = KeyEventTap::create(
            [this](const TapEvent& event) {
                // The callback runs on the tap's thread while the test thread reads the same
                // containers.
                std::lock_guard lock(mutex);
                seen.push_back(event);
                threads.insert(std::this_thread::get_id());
                // The flags must match exactly here: one extra modifier bit would turn the answer
                // into Pass.
                return event.keyCode == KeyCodes::kK && event.flags == kCommandOption ? Answer::Swallow : Answer::Pass;
            },
            backEnd);
        // A failed ASSERT returns from this helper alone. Callers wrap it in
        // ASSERT_NO_FATAL_FAILURE so that they stop before using a null tap.
        ASSERT_TRUE(tap);
    }
    // Takes the mutex itself, so it must not be called with the lock held; std::mutex is not
    // recursive.
    size_t seenCount() {
        std::lock_guard lock(mutex);
        return seen.size();
    }

    std::shared_ptr<KeyEventTapSimulated> backEnd;
    std::unique_ptr<KeyEventTap> tap;
    std::mutex mutex;
    std::vector<TapEvent> seen;
    std::set<std::thread::id> threads;
};

TEST_F(KeyEventTapTest, TappedKeysAreAnsweredByTheCallbackAndOthersPassUnseen) {
    ASSERT_NO_FATAL_FAILURE(createTap());
    // Caps Lock and other bits outside the four modifiers are no part of a combination.
    tap->setTappedCombinations({{KeyCodes::kK, kCommandOption | 0x10000}, {KeyCodes::kJ, DesktopModifiers::kCommand}});
    tap->setEnabled(true);
    struct Case {
        const char* what;
        TapEvent event;
        Answer answer;
        bool reachesCallback;
    };
    const Case cases[] = {
        {"tapped, swallowed", keyDown(KeyCodes::kK, kCommandOption), Answer::Swallow, true},
        {"its repeat, swallowed too", keyDown(KeyCodes::kK, kCommandOption, true), Answer::Swallow, true},
        {"tapped, passed", keyDown(KeyCodes::kJ, DesktopModifiers::kCommand), Answer::Pass, true},
        {"other modifiers, not tapped", keyDown(KeyCodes::kK, DesktopModifiers::kCommand), Answer::Pass, false},
        {"other key, not tapped", keyDown(KeyCodes::kL, kCommandOption), Answer::Pass, false},
    };
    for (const Case& c : cases) {
        const size_t before = seenCount();
        // The count is read right after this returns, which relies on press waiting until the
        // callback has answered.
        EXPECT_EQ(backEnd->press(c.event), c.answer) << c.what;
        EXPECT_EQ(seenCount() - before, c.reachesCallback ? 1u : 0u) << c.what;
    }
    std::lock_guard lock(mutex);
    // Three of the five cases reach the callback: K, its repeat and J. The repeat is therefore at
    // index 1, and the ASSERT protects that access.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[1].isRepeat);
}

TEST_F(KeyEventTapTest, ADisabledTapLetsEveryKeyPassUnseenUntilEnabledAgain) {
    ASSERT_NO_FATAL_FAILURE(createTap());
    tap->setTappedCombinations({{KeyCodes::kK, kCommandOption}});
    EXPECT_EQ(backEnd->press(keyDown(KeyCodes::kK, kCommandOption)), Answer::Pass) << "a new tap starts disabled";
    tap->setEnabled(true);
    EXPECT_EQ(backEnd->press(keyDown(KeyCodes::kK, kCommandOption)), Answer::Swallow);
    tap->setEnabled(false);
    EXPECT_FALSE(tap->isEnabled());
    EXPECT_EQ(backEnd->press(keyDown(KeyCodes::kK, kCommandOption)), Answer::Pass);
    // Of the three presses so far, just the one between enabling and disabling was recorded.
    EXPECT_EQ(seenCount(), 1u);
    tap->setEnabled(true);
    EXPECT_EQ(backEnd->press(keyDown(KeyCodes::kK, kCommandOption)), Answer::Swallow);
    EXPECT_EQ(seenCount(), 2u);
}

TEST_F(KeyEventTapTest, OneThreadServesTheTapThroughEveryTurnAndGoesWithIt) {
    // Taken before the tap exists, so that the later counts show exactly what the tap adds and
    // takes away.
    const size_t before = threadCount();
    ASSERT_NO_FATAL_FAILURE(createTap());
    tap->setTappedCombinations({{KeyCodes::kK, kCommandOption}});
    for (int turn = 0; turn < 5; ++turn) {
        tap->setEnabled(true);
        EXPECT_EQ(backEnd->press(keyDown(KeyCodes::kK, kCommandOption)), Answer::Swallow) << turn;
        tap->setEnabled(false);
        EXPECT_EQ(backEnd->press(keyDown(KeyCodes::kK, kCommandOption)), Answer::Pass) << turn;
    }
    // The tap is disabled at this point, yet its thread is still there, and five turns have added
    // no second one.
    EXPECT_EQ(threadCount(), before + 1);
    {
        // The scope releases the mutex before the tap is reset, so the reset does not run with the
        // lock held.
        std::lock_guard lock(mutex);
        EXPECT_EQ(seen.size(), 5u);
        ASSERT_EQ(threads.size(), 1u);
        EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    }
    tap.reset();
    // A joined thread leaves the kernel's list a moment after it wakes its joiner.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (threadCount() != before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_EQ(threadCount(), before);
    EXPECT_FALSE(backEnd->press(keyDown(KeyCodes::kK, kCommandOption))) << "nobody answers once the tap is gone";
}

TEST_F(KeyEventTapTest, WithoutTrustNothingIsCreatedAndNoThreadStarts) {
    // Overrides the consent given in SetUp, so both attempts below are refused, with the simulated
    // back end and with the default one.
    InputTrust::setScriptedAnswer([](bool) { return false; });
    const size_t before = threadCount();
    EXPECT_FALSE(KeyEventTap::create([](const TapEvent&) { return Answer::Swallow; }, backEnd));
    EXPECT_FALSE(KeyEventTap::create([](const TapEvent&) { return Answer::Swallow; }));
    EXPECT_EQ(threadCount(), before);
}

TEST_F(KeyEventTapTest, ACallbackThatThrowsPassesTheKeyAndTheTapGoesOn) {
    int calls = 0;
    tap = KeyEventTap::create(
        [&](const TapEvent&) -> Answer {
            // The first press throws and comes back as Pass; the second gets Swallow, which shows
            // that the serving thread survived the exception.
            if (++calls == 1) {
                throw std::runtime_error("recorder gone");
            }
            return Answer::Swallow;
        },
        backEnd);
    ASSERT_TRUE(tap);
    tap->setTappedCombinations({{KeyCodes::kK, kCommandOption}});
    tap->setEnabled(true);
    EXPECT_EQ(backEnd->press(keyDown(KeyCodes::kK, kCommandOption)), Answer::Pass);
    EXPECT_EQ(backEnd->press(keyDown(KeyCodes::kK, kCommandOption)), Answer::Swallow);
}

TEST(KeyEventTapEventTest, ATapEventBecomesTheApplicationsKeyEvent) {
    TapEvent down = keyDown(KeyCodes::kK, kCommandOption, true);
    down.characters = "k";
    Event event = down.toEvent();
    EXPECT_EQ(event.type(), Event::Type::KeyDown);
    EXPECT_EQ(event.keyCode(), KeyCodes::kK);
    // Compares just the bits under this mask, so flags that toEvent adds by itself do not disturb
    // the check.
    EXPECT_EQ(event.modifierFlags() & 0x1E0000, kCommandOption);
    EXPECT_EQ(event.characters(), "k");
    EXPECT_EQ(event.charactersIgnoringModifiers(), "k");
    EXPECT_TRUE(event.isARepeat());

    TapEvent modifier = keyDown(KeyCodes::kShift, DesktopModifiers::kShift);
    modifier.type = TapEvent::kFlagsChanged;
    EXPECT_EQ(modifier.toEvent().type(), Event::Type::FlagsChanged);
    // The event was built with flags 0, so the function flag must have been derived from the key
    // code.
    EXPECT_NE(keyDown(KeyCodes::kF5, 0).toEvent().modifierFlags() & Event::kFunctionFlag, 0u);
}

} // namespace
} // namespace ui
