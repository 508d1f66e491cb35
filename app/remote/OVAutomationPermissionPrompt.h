#pragma once

#include <functional>
#include <string>

namespace sys {
class AutomationPermission;
}

// The question whether the phone may drive an outside player through this program, asked once per player: the
// answer is kept in the user defaults ("RemoteAutomationPermissions": application id → 1 refused, 2 allowed) and
// given back to the permission at every start, until the user asks to decide again. The question does not block:
// the permission hands the answer on when the user gives it. Main thread.
class OVAutomationPermissionPrompt {
public:
    static constexpr const char* kStoredAnswersKey = "RemoteAutomationPermissions";

    // Shows the question about `applicationName`; `answer` gets whether the user allowed it.
    using Question = std::function<void(const std::string& applicationName, std::function<void(bool allowed)> answer)>;

    // Gives `permission` the stored answers, the question (empty: the alerts' window) and the keeping of answers.
    static void install(sys::AutomationPermission& permission, Question question = {});
    // Takes the question and the keeping away again (the answers stay stored).
    static void remove(sys::AutomationPermission& permission);
    // Forgets the stored answer about an application, so the question comes again.
    static void forgetStoredAnswer(const std::string& applicationId);
    // The name the question shows for an application id (the id itself until one is named).
    static void setDisplayName(const std::string& applicationId, const std::string& name);
    static std::string displayName(const std::string& applicationId);
};
