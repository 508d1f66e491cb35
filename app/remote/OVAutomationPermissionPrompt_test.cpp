/*
 * Runs the permission prompt in a temporary home with a question that notes the name and holds the
 * answer back, so the test decides when the user replies. Further permission objects then play
 * later starts: they read the same defaults and must know the answers, apart from those forgotten
 * or damaged.
 */
#include "app/remote/OVAutomationPermissionPrompt.h"

#include "app/settings/testsupport/TemporaryHome.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/system/AutomationPermission.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Status = sys::AutomationPermission::Status;

class OVAutomationPermissionPromptTest : public testing::Test {
protected:
    void SetUp() override {
        OVAutomationPermissionPrompt::install(permission, [this](const std::string& name, auto answer) {
            asked.push_back(name);
            pending = std::move(answer);
        });
    }
    // Turns the main run loop up to five times so that a queued result can arrive; nullopt means
    // the question is still open.
    std::optional<Status> determine(const std::string& id) {
        // An answer given later still reaches its own result.
        auto result = std::make_shared<std::optional<Status>>();
        permission.determine(id, true, fnd::DispatchQueue::main(), [result](Status status) { *result = status; });
        for (int i = 0; i < 5; ++i) {
            fnd::RunLoop::main().runOnce();
        }
        return *result;
    }

    // Declared first, so it is built before the permission and destroyed after it.
    settings::test::TemporaryHome home;
    sys::AutomationPermission permission;
    std::vector<std::string> asked;
    std::function<void(bool)> pending;
};

TEST_F(OVAutomationPermissionPromptTest, TheQuestionComesOnceAndItsAnswerIsKeptAcrossStarts) {
    OVAutomationPermissionPrompt::setDisplayName("org.videolan.vlc", "VLC");
    EXPECT_EQ(determine("org.videolan.vlc"), std::nullopt) << "the question does not block";
    ASSERT_EQ(asked, std::vector<std::string>{"VLC"});
    // Plays the user's click on Allow. The next call must get Authorized while the list of
    // questions stays at one entry.
    pending(true);
    EXPECT_EQ(determine("org.videolan.vlc"), Status::Authorized);
    EXPECT_EQ(asked.size(), 1u);

    EXPECT_EQ(determine("com.spotify.client"), std::nullopt);
    EXPECT_EQ(asked.back(), "com.spotify.client") << "the id stands in for a name nobody gave";
    pending(false);

    // The next start knows both answers without asking.
    sys::AutomationPermission next;
    OVAutomationPermissionPrompt::install(next, [](const std::string&, auto) { FAIL() << "asked again"; });
    EXPECT_EQ(next.status("org.videolan.vlc"), Status::Authorized);
    EXPECT_EQ(next.status("com.spotify.client"), Status::Denied);

    // Forgotten, it is asked about again; a damaged entry counts as no answer.
    OVAutomationPermissionPrompt::forgetStoredAnswer("com.spotify.client");
    auto stored =
        *fnd::UserDefaults::standardUserDefaults()->dictionaryForKey(OVAutomationPermissionPrompt::kStoredAnswersKey);
    // Text in place of a number fails install's isInteger check, so the entry is skipped and the
    // status stays NotDetermined.
    stored["org.videolan.vlc"] = fnd::Value("yes");
    fnd::UserDefaults::standardUserDefaults()->setDictionary(OVAutomationPermissionPrompt::kStoredAnswersKey, stored);
    sys::AutomationPermission third;
    OVAutomationPermissionPrompt::install(third);
    EXPECT_EQ(third.status("com.spotify.client"), Status::NotDetermined);
    EXPECT_EQ(third.status("org.videolan.vlc"), Status::NotDetermined);
    OVAutomationPermissionPrompt::remove(third);
    OVAutomationPermissionPrompt::remove(next);
    // The question held by this permission captures the fixture, so it is taken away before the
    // fixture ends.
    OVAutomationPermissionPrompt::remove(permission);
}

} // namespace
