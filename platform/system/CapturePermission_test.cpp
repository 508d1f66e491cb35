/*
 * These tests run sample requests through a fresh permission object and check both the answer and
 * the status left behind. Answers arrive on the main queue, so nothing is seen until the test
 * pumps it. The microphone mode test differs in using the shared object, which it must put back to
 * its standard mode.
 */
#include "platform/system/CapturePermission.h"
#include "platform/system/MicrophoneMode.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/system/testsupport/BusServiceThread.h"
#include "platform/system/testsupport/ScopedMicrophoneMode.h"

#include <gtest/gtest.h>

#include <optional>

namespace sys {
namespace {

using Status = CapturePermission::Status;

// The callback writes to a local by reference, so the pump has to deliver the answer before this
// returns.
std::optional<bool> requestOnMain(CapturePermission& permission) {
    std::optional<bool> answer;
    permission.requestAccess(fnd::DispatchQueue::main(), [&](bool granted) {
        EXPECT_TRUE(fnd::DispatchQueue::isMainThread());
        answer = granted;
    });
    EXPECT_FALSE(answer) << "answered later, on the queue";
    test::pumpMainUntil([&] { return answer.has_value(); });
    return answer;
}

TEST(CapturePermissionTest, AStoredAnswerIsGivenOnTheQueueWithoutAsking) {
    const std::pair<Status, bool> cases[] = {
        {Status::Authorized, true}, {Status::Denied, false}, {Status::Restricted, false}};
    for (const auto& [stored, granted] : cases) {
        CapturePermission permission;
        int prompts = 0;
        // This prompt would say yes, so wrongly asking in the denied or restricted case would also
        // change the answer.
        permission.setPrompt([&](auto answer) {
            ++prompts;
            answer(true);
        });
        permission.setStatus(stored);
        EXPECT_EQ(requestOnMain(permission), granted) << static_cast<int>(stored);
        EXPECT_EQ(prompts, 0);
        EXPECT_EQ(permission.status(), stored);
    }
}

TEST(CapturePermissionTest, AnUndecidedPermissionAsksOnceForAllWaitingRequestsAndKeepsTheAnswer) {
    CapturePermission permission;
    std::function<void(bool)> pending;
    int prompts = 0;
    // Keeping the answer function instead of calling it holds the prompt open while the second
    // request arrives.
    permission.setPrompt([&](auto answer) {
        ++prompts;
        pending = answer;
    });
    std::vector<bool> answers;
    for (int i = 0; i < 2; ++i) {
        permission.requestAccess(fnd::DispatchQueue::main(), [&](bool granted) { answers.push_back(granted); });
    }
    EXPECT_EQ(prompts, 1);
    ASSERT_TRUE(pending);
    pending(false);
    ASSERT_TRUE(test::pumpMainUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
    EXPECT_EQ(permission.status(), Status::Denied);
    // A third request is served from the kept denial, so the prompt count stays at 1.
    EXPECT_EQ(requestOnMain(permission), false);
    EXPECT_EQ(prompts, 1);
}

TEST(CapturePermissionTest, WithoutAPromptTheAnswerIsNoAndStaysUndecided) {
    CapturePermission permission;
    EXPECT_EQ(requestOnMain(permission), false);
    EXPECT_EQ(permission.status(), Status::NotDetermined);
}

TEST(MicrophoneModeTest, IsStandardHereAndAFakeCanReportVoiceIsolation) {
    std::vector<int64_t> heard;
    auto observation = MicrophoneMode::shared().observe([&](int64_t mode) { heard.push_back(mode); });
    EXPECT_EQ(MicrophoneMode::shared().activeMode(), MicrophoneMode::kStandard);
    {
        test::ScopedMicrophoneMode isolation(MicrophoneMode::kVoiceIsolation);
        EXPECT_EQ(MicrophoneMode::shared().activeMode(), 2);
    }
    // The expected list is 0 on observing, 2 inside the scope and 0 after it; the later 1 and 0 go
    // unheard.
    observation.reset();
    MicrophoneMode::shared().setActiveMode(1);
    MicrophoneMode::shared().setActiveMode(0);
    EXPECT_EQ(heard, (std::vector<int64_t>{0, 2, 0})) << "nothing after the observation ended";
}

} // namespace
} // namespace sys
