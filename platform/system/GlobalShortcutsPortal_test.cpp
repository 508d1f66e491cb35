#include "platform/system/GlobalShortcutsPortal.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/system/testsupport/BusServiceThread.h"
#include "platform/system/testsupport/FakeDesktopServices.h"

#include <gtest/gtest.h>

#include <optional>

namespace sys {
namespace {

using Shortcut = GlobalShortcutsPortal::Shortcut;

// Holds both arguments of a bind completion. Kept in an optional, it separates "not answered yet"
// from "answered with a refusal", which a bare bool could not.
struct BindAnswer {
    bool ok = false;
    std::vector<Shortcut> bound;
};

class GlobalShortcutsPortalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip raised in SetUp also keeps the test body from running, so no test goes on to use
        // a bus that never started.
        if (!bus_.start()) {
            GTEST_SKIP() << "dbus-daemon is not available to run a private bus";
        }
    }

    void startFake(bool shortcuts = true, uint32_t version = 1) {
        fake_ = std::make_unique<test::FakeDesktopServices>(bus_.address(), true, false, shortcuts, version);
        ASSERT_TRUE(fake_->ready());
    }

    // Turns the asynchronous bind into one call by pumping the main queue until the completion has
    // stored its answer. An empty result means that the pumping ended without an answer, so
    // callers assert on the optional before they read `ok`.
    std::optional<BindAnswer> bindAndWait(GlobalShortcutsPortal& portal, std::vector<Shortcut> shortcuts) {
        std::optional<BindAnswer> answer;
        portal.bind(std::move(shortcuts), [&](bool ok, std::vector<Shortcut> bound) {
            EXPECT_TRUE(fnd::DispatchQueue::isMainThread());
            answer = BindAnswer{ok, std::move(bound)};
        });
        // Checked before any pumping: a completion called from inside `bind` would already have
        // filled the answer. The unavailable cases go through here too, so even an immediate
        // refusal has to be deferred.
        EXPECT_FALSE(answer) << "answered later, on the main queue";
        test::pumpMainUntil([&] { return answer.has_value(); });
        return answer;
    }

    // Ids count from 1 while the triggers are picked by `i % 4`, so hotkey-1 gets "CTRL+SHIFT+F13"
    // and hotkey-4 wraps round to "CTRL+ALT+k". With more than four shortcuts the triggers repeat,
    // and only ids and descriptions stay unique.
    static std::vector<Shortcut> hotkeys(int count) {
        const char* triggers[] = {"CTRL+ALT+k", "CTRL+SHIFT+F13", "LOGO+KP_1", "ALT+F5"};
        std::vector<Shortcut> shortcuts;
        for (int i = 1; i <= count; ++i) {
            shortcuts.push_back({"hotkey-" + std::to_string(i), "Action " + std::to_string(i), triggers[i % 4]});
        }
        return shortcuts;
    }

    // Declared before the fake so that it is destroyed after it: the fake goes away while its bus
    // still exists.
    fnd::test::PrivateSessionBus bus_;
    std::unique_ptr<test::FakeDesktopServices> fake_;
};

TEST_F(GlobalShortcutsPortalTest, BindsInTheTriggerFormAndReportsActivationsOfItsSessionOnly) {
    startFake();
    auto portal = GlobalShortcutsPortal::open(bus_.address());
    ASSERT_TRUE(portal->available());
    EXPECT_EQ(portal->version(), 1u);

    const std::vector<Shortcut> asked = hotkeys(8);
    auto answer = bindAndWait(*portal, asked);
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->ok);
    const std::vector<Shortcut> held = fake_->boundShortcuts();
    ASSERT_EQ(held.size(), 8u);
    for (size_t i = 0; i < held.size(); ++i) {
        EXPECT_EQ(held[i].id, asked[i].id);
        EXPECT_EQ(held[i].description, asked[i].description);
        EXPECT_EQ(held[i].preferredTrigger, asked[i].preferredTrigger) << "sent as the portal's trigger";
        EXPECT_EQ(answer->bound[i].id, asked[i].id);
        EXPECT_EQ(answer->bound[i].triggerDescription, asked[i].preferredTrigger) << "the desktop's answer";
    }

    std::vector<std::string> activated;
    std::vector<std::string> deactivated;
    portal->setActivated([&](const std::string& id) {
        EXPECT_TRUE(fnd::DispatchQueue::isMainThread());
        activated.push_back(id);
    });
    portal->setDeactivated([&](const std::string& id) { deactivated.push_back(id); });
    // The foreign session's signal goes out first and the wait below ends on the last of the
    // three. A client that ignored the session path would therefore have recorded hotkey-2 ahead
    // of hotkey-4.
    fake_->emitActivated("hotkey-2", "/org/freedesktop/portal/desktop/session/1_99/someone_else");
    fake_->emitActivated("hotkey-4");
    fake_->emitDeactivated("hotkey-4");
    ASSERT_TRUE(test::pumpMainUntil([&] { return !deactivated.empty(); }));
    EXPECT_EQ(activated, std::vector<std::string>{"hotkey-4"});
    EXPECT_EQ(deactivated, std::vector<std::string>{"hotkey-4"});

    std::optional<std::vector<Shortcut>> changed;
    portal->setShortcutsChanged([&](std::vector<Shortcut> shortcuts) { changed = std::move(shortcuts); });
    fake_->emitShortcutsChanged({{"hotkey-1", "Action 1", "", "Ctrl+Alt+J"}});
    ASSERT_TRUE(test::pumpMainUntil([&] { return changed.has_value(); }));
    ASSERT_EQ(changed->size(), 1u);
    EXPECT_EQ(changed->front().triggerDescription, "Ctrl+Alt+J");

    // Eight shortcuts were bound but one is expected here, so the list must come from what the
    // desktop holds after the change, not from a copy kept since the bind.
    std::optional<std::vector<Shortcut>> listed;
    portal->list([&](std::vector<Shortcut> shortcuts) { listed = std::move(shortcuts); });
    ASSERT_TRUE(test::pumpMainUntil([&] { return listed.has_value(); }));
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().id, "hotkey-1");
}

TEST_F(GlobalShortcutsPortalTest, EachBindTakesAFreshSessionAndTheOldOneNoLongerFires) {
    startFake();
    auto portal = GlobalShortcutsPortal::open(bus_.address());
    std::vector<std::string> activated;
    portal->setActivated([&](const std::string& id) { activated.push_back(id); });

    ASSERT_TRUE(bindAndWait(*portal, hotkeys(3))->ok);
    const std::string first = fake_->createdSessions().at(0);
    ASSERT_TRUE(bindAndWait(*portal, hotkeys(2))->ok);
    ASSERT_EQ(fake_->createdSessions().size(), 2u);
    // Compared without further pumping: by the time the second bind has answered, the first
    // session must already be closed.
    EXPECT_EQ(fake_->closedSessions(), std::vector<std::string>{first});
    EXPECT_EQ(fake_->boundShortcuts().size(), 2u);

    // hotkey-3 exists only in the first set and is sent on the closed session. The later hotkey-1,
    // on the current session, ends the wait and shows that signals still get through.
    fake_->emitActivated("hotkey-3", first);
    fake_->emitActivated("hotkey-1");
    ASSERT_TRUE(test::pumpMainUntil([&] { return !activated.empty(); }));
    EXPECT_EQ(activated, std::vector<std::string>{"hotkey-1"});

    // Closed: the session goes and nothing is left to list.
    portal->close();
    ASSERT_TRUE(test::pumpMainUntil([&] { return fake_->closedSessions().size() == 2; }));
    std::optional<std::vector<Shortcut>> listed;
    portal->list([&](std::vector<Shortcut> shortcuts) { listed = std::move(shortcuts); });
    ASSERT_TRUE(test::pumpMainUntil([&] { return listed.has_value(); }));
    EXPECT_TRUE(listed->empty());
}

TEST_F(GlobalShortcutsPortalTest, ABindAskedForMeanwhileSupersedesTheEarlierOneWithoutLeavingItsSession) {
    startFake();
    auto portal = GlobalShortcutsPortal::open(bus_.address());
    std::vector<BindAnswer> answers;
    // Nothing is pumped between the two calls, so the first bind is still under way when the
    // second arrives. The answers are stored in order of arrival, which also fixes that the
    // superseded bind is answered first.
    portal->bind(hotkeys(5), [&](bool ok, std::vector<Shortcut> bound) { answers.push_back({ok, bound}); });
    portal->bind(hotkeys(2), [&](bool ok, std::vector<Shortcut> bound) { answers.push_back({ok, bound}); });
    ASSERT_TRUE(test::pumpMainUntil([&] { return answers.size() == 2; }));
    EXPECT_FALSE(answers[0].ok);
    EXPECT_TRUE(answers[0].bound.empty());
    EXPECT_TRUE(answers[1].ok);
    EXPECT_EQ(answers[1].bound.size(), 2u);
    EXPECT_EQ(fake_->bindCount(), 1) << "the given-up bind never reached BindShortcuts";
    // Its session, made after it was given up, is closed as soon as it is known.
    ASSERT_TRUE(test::pumpMainUntil([&] { return fake_->closedSessions().size() == 1; }));
    EXPECT_EQ(fake_->closedSessions().front(), fake_->createdSessions().front());
}

TEST_F(GlobalShortcutsPortalTest, ARefusedBindAnswersNoAndKeepsNoSession) {
    startFake();
    // The fake lives through both passes while each pass opens a new portal, so its closed
    // sessions add up: the first pass waits for one, the second for two.
    size_t closed = 0;
    for (uint32_t response : {1u /* cancelled by the user */, 2u /* failed */}) {
        fake_->setBindResponse(response);
        auto portal = GlobalShortcutsPortal::open(bus_.address());
        auto answer = bindAndWait(*portal, hotkeys(1));
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->ok) << response;
        EXPECT_TRUE(answer->bound.empty());
        ASSERT_TRUE(test::pumpMainUntil([&] { return fake_->closedSessions().size() == closed + 1; }));
        EXPECT_EQ(fake_->closedSessions().back(), fake_->createdSessions().back());
        ++closed;
        std::optional<std::vector<Shortcut>> listed;
        portal->list([&](std::vector<Shortcut> shortcuts) { listed = std::move(shortcuts); });
        ASSERT_TRUE(test::pumpMainUntil([&] { return listed.has_value(); }));
        EXPECT_TRUE(listed->empty());
    }
}

TEST_F(GlobalShortcutsPortalTest, WithoutTheInterfaceOrBelowVersionOneTheServiceIsUnavailable) {
    struct Case {
        const char* name;
        bool desktop;
        bool shortcuts;
        uint32_t version;
    };
    // The last case offers the interface but reports version 0, so finding the interface is not
    // enough for `available()`.
    const Case cases[] = {{"no portal at all", false, false, 0},
                          {"a portal without the interface", true, false, 0},
                          {"the interface at version 0", true, true, 0}};
    for (const Case& c : cases) {
        // Made anew in each pass and gone at its end, so no case sees the service of another; in
        // the first case the bus runs with no portal on it.
        std::unique_ptr<test::FakeDesktopServices> fake;
        if (c.desktop) {
            fake = std::make_unique<test::FakeDesktopServices>(bus_.address(), true, false, c.shortcuts, c.version);
            ASSERT_TRUE(fake->ready()) << c.name;
        }
        auto portal = GlobalShortcutsPortal::open(bus_.address());
        EXPECT_FALSE(portal->available()) << c.name;
        EXPECT_EQ(portal->version(), 0u) << c.name;
        auto answer = bindAndWait(*portal, hotkeys(2));
        ASSERT_TRUE(answer) << c.name;
        EXPECT_FALSE(answer->ok) << c.name;
        if (fake) {
            // The refusal has to come before any session is requested, not after a failed attempt.
            EXPECT_TRUE(fake->createdSessions().empty()) << c.name;
        }
    }

    auto unreachable = GlobalShortcutsPortal::open("unix:path=/nonexistent/bus");
    ASSERT_NE(unreachable, nullptr);
    EXPECT_FALSE(unreachable->available());
}

} // namespace
} // namespace sys
