/*
 * Checks how determine() answers from stored values, from a prompt shared by several requests,
 * from a prompt that drops its answer, and after the permission is destroyed. The prompts here are
 * small lambdas that answer at once, keep the answer function for later or let it go. Completions
 * go to the main queue, so each test pumps that queue before it judges what arrived.
 */
#include "platform/system/AutomationPermission.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/system/testsupport/BusServiceThread.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <thread>

namespace sys {
namespace {

using Status = AutomationPermission::Status;
constexpr const char* kPlayer = "org.example.Player";
constexpr const char* kOther = "org.example.Other";

// Asks on the main queue and records the answers as they come.
struct Asker {
    AutomationPermission& permission;
    std::vector<std::pair<std::string, Status>> answers{};

    void ask(const std::string& appId, bool askUser) {
        // The completion captures this, so an Asker has to stay alive and in place until its
        // answers have been pumped.
        permission.determine(appId, askUser, fnd::DispatchQueue::main(), [this, appId](Status status) {
            EXPECT_TRUE(fnd::DispatchQueue::isMainThread());
            answers.emplace_back(appId, status);
        });
    }
    // Counts all answers since the Asker was made, not new ones: after waiting for 3, one more
    // request is awaited with 4.
    bool waitFor(size_t count) {
        return test::pumpMainUntil([&] { return answers.size() >= count; });
    }
};

TEST(AutomationPermissionTest, AnswersWithoutAskingWhenStoredNotAskingOrWithoutAPrompt) {
    struct Case {
        const char* name;
        std::optional<Status> stored;
        bool askUser;
        bool prompt;
        Status expected;
    };
    const Case cases[] = {
        {"stored yes", Status::Authorized, true, true, Status::Authorized},
        {"stored no", Status::Denied, true, true, Status::Denied},
        {"not asking", std::nullopt, false, true, Status::NotDetermined},
        {"no prompt", std::nullopt, true, false, Status::NotDetermined},
    };
    for (const Case& c : cases) {
        AutomationPermission permission;
        int prompts = 0;
        if (c.prompt) {
            // This prompt would say yes, so a wrong call in the "not asking" case would show both
            // in the count and as Authorized.
            permission.setPrompt([&](const std::string&, auto answer) {
                ++prompts;
                answer(true);
            });
        }
        if (c.stored) {
            permission.setStatus(kPlayer, *c.stored);
        }
        Asker asker{permission};
        asker.ask(kPlayer, c.askUser);
        // The test itself runs on the main thread, so a completion already recorded here would
        // mean determine() had called it directly.
        EXPECT_TRUE(asker.answers.empty()) << c.name << ": answered later, on the queue";
        ASSERT_TRUE(asker.waitFor(1)) << c.name;
        EXPECT_EQ(asker.answers[0].second, c.expected) << c.name;
        EXPECT_EQ(prompts, 0) << c.name;
        // The two cases without a stored answer must also leave nothing stored behind them.
        EXPECT_EQ(permission.status(kPlayer), c.stored.value_or(Status::NotDetermined)) << c.name;
    }
}

TEST(AutomationPermissionTest, OnePromptPerApplicationAnswersAllItsWaitersAndTheAnswerIsKept) {
    AutomationPermission permission;
    // Holding the answer functions keeps the prompts open; letting one go uncalled would settle
    // its waiters as NotDetermined.
    std::map<std::string, std::function<void(bool)>> open;
    std::vector<std::string> asked;
    permission.setPrompt([&](const std::string& appId, auto answer) {
        asked.push_back(appId);
        open[appId] = std::move(answer);
    });
    std::vector<std::pair<std::string, Status>> observed;
    permission.setAnswerObserver(
        [&](const std::string& appId, Status status) { observed.emplace_back(appId, status); });

    Asker asker{permission};
    asker.ask(kPlayer, true);
    asker.ask(kPlayer, true);
    asker.ask(kOther, true);
    EXPECT_EQ(asked, (std::vector<std::string>{kPlayer, kOther})) << "one open prompt per application";
    EXPECT_EQ(permission.status(kPlayer), Status::NotDetermined);

    // Answered from another thread, the way a dialog's own loop may answer.
    std::thread([answer = open[kPlayer]] { answer(true); }).join();
    open[kOther](false);
    open[kOther](true); // a second answer changes nothing
    ASSERT_TRUE(asker.waitFor(3));
    EXPECT_EQ(asker.answers,
              (std::vector<std::pair<std::string, Status>>{
                  {kPlayer, Status::Authorized}, {kPlayer, Status::Authorized}, {kOther, Status::Denied}}));
    EXPECT_EQ(permission.status(kPlayer), Status::Authorized);
    EXPECT_EQ(permission.status(kOther), Status::Denied);
    // The observer hears once per prompt, not per waiter: three requests give two entries, and the
    // repeated answer for kOther adds none.
    EXPECT_EQ(observed,
              (std::vector<std::pair<std::string, Status>>{{kPlayer, Status::Authorized}, {kOther, Status::Denied}}));

    asker.ask(kPlayer, true);
    ASSERT_TRUE(asker.waitFor(4));
    EXPECT_EQ(asked.size(), 2u) << "a kept answer asks nothing";
}

TEST(AutomationPermissionTest, APromptThatDropsItsAnswerLeavesTheApplicationUndeterminedAndMayAskAgain) {
    AutomationPermission permission;
    int prompts = 0;
    // The answer function is a parameter that nobody keeps, so it is gone when the prompt returns
    // and determine() drops the last reference on its way out.
    permission.setPrompt([&](const std::string&, std::function<void(bool)>) { ++prompts; });
    Asker asker{permission};
    asker.ask(kPlayer, true);
    ASSERT_TRUE(asker.waitFor(1)) << "no one waits for ever";
    EXPECT_EQ(asker.answers[0].second, Status::NotDetermined);
    EXPECT_EQ(permission.status(kPlayer), Status::NotDetermined);
    asker.ask(kPlayer, true);
    ASSERT_TRUE(asker.waitFor(2));
    // A second prompt shows that the dropped one was removed from the open list; otherwise the
    // second request would have joined it and waited.
    EXPECT_EQ(prompts, 2);
}

TEST(AutomationPermissionTest, AnAnswerGivenAfterThePermissionIsGoneIsHarmless) {
    // Declared outside the inner block so that the answer function outlives the permission it was
    // made for.
    std::function<void(bool)> kept;
    bool answered = false;
    {
        AutomationPermission permission;
        permission.setPrompt([&](const std::string&, auto answer) { kept = std::move(answer); });
        permission.determine(kPlayer, true, fnd::DispatchQueue::main(), [&](Status) { answered = true; });
    }
    kept(true);
    kept = nullptr;
    bool drained = false;
    // Queued after the late answer as a marker: a completion posted by that answer would be ahead
    // of it, so once the marker has run, answered can be judged.
    fnd::DispatchQueue::main()->async([&] { drained = true; });
    ASSERT_TRUE(test::pumpMainUntil([&] { return drained; }));
    EXPECT_FALSE(answered);
}

} // namespace
} // namespace sys
