#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace fnd {
class DispatchQueue;
}

namespace sys {

// The permission to drive another application (an outside player). The desktop keeps no such permission, so this
// stands in: per application id the program gives the answers it stored, and installs a prompt that asks the user
// when none is stored yet. Usable from any thread.
class AutomationPermission {
public:
    enum class Status : int64_t { NotDetermined = 0, Denied = 1, Authorized = 2 };
    // Asks the user about `appId`; `answer` may be called later, from any thread, once. A prompt that drops its
    // answer uncalled leaves the application not determined.
    using Prompt = std::function<void(const std::string& appId, std::function<void(bool granted)> answer)>;
    // Told each answer the prompt gave, so the program can store it.
    using AnswerObserver = std::function<void(const std::string& appId, Status status)>;

    static AutomationPermission& shared();
    AutomationPermission();
    ~AutomationPermission();
    AutomationPermission(const AutomationPermission&) = delete;
    AutomationPermission& operator=(const AutomationPermission&) = delete;

    Status status(const std::string& appId) const;
    void setStatus(const std::string& appId, Status status);
    void setPrompt(Prompt prompt);
    void setAnswerObserver(AnswerObserver observer);

    // Answers on `queue`, never waiting in the caller. A stored answer is given as it is; not determined and
    // `askUser`: the prompt asks, once for every request about that application made while it is open, and its
    // answer is kept. Not asking, or no prompt: NotDetermined, nothing kept.
    void determine(const std::string& appId, bool askUser, std::shared_ptr<fnd::DispatchQueue> queue,
                   std::function<void(Status status)> completion);

    struct State;

private:
    // Shared with the answers handed to prompts, which may outlive this object.
    std::shared_ptr<State> state_;
};

} // namespace sys
