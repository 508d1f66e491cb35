/*
 * Keeps one permission answer per application id and settles requests from the stored answer or
 * from a prompt. determine() either posts a result straight away or queues the caller under a
 * numbered open prompt. The prompt's reply passes through PromptAnswer to State::answer(), which
 * stores it, tells the observer and then posts to the waiters. One mutex guards the stored
 * answers, the callbacks and the open prompts; prompts and observers run with it released.
 */
#include "platform/system/AutomationPermission.h"

#include "platform/foundation/DispatchQueue.h"

#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace sys {
namespace {

// Posts the completion instead of calling it, which is what lets determine() use this while it
// holds the mutex.
void deliver(const std::shared_ptr<fnd::DispatchQueue>& queue, std::function<void(AutomationPermission::Status)> done,
             AutomationPermission::Status status) {
    queue->async([done = std::move(done), status] { done(status); });
}

// Calls back once: when the prompt answers, or with no answer when the prompt lets go of it uncalled, so that no
// one waits for an application for ever.
class PromptAnswer {
public:
    explicit PromptAnswer(std::function<void(std::optional<bool>)> settle) : settle_(std::move(settle)) {}
    // Runs once the last copy of the answer function is gone. After an earlier give() settle_ is
    // empty, so nothing happens here.
    ~PromptAnswer() { give(std::nullopt); }
    PromptAnswer(const PromptAnswer&) = delete;
    PromptAnswer& operator=(const PromptAnswer&) = delete;

    void give(std::optional<bool> granted) {
        std::function<void(std::optional<bool>)> settle;
        {
            std::lock_guard lock(mutex_);
            // Taking the function out under the lock means only one caller gets it; a second or
            // racing answer finds it empty. It is called after the lock is released.
            settle.swap(settle_);
        }
        if (settle) {
            settle(granted);
        }
    }

private:
    std::mutex mutex_;
    std::function<void(std::optional<bool>)> settle_;
};

} // namespace

struct AutomationPermission::State {
    using Waiting = std::vector<std::pair<std::shared_ptr<fnd::DispatchQueue>, std::function<void(Status)>>>;

    std::mutex mutex;
    std::map<std::string, Status> statuses;
    std::shared_ptr<const Prompt> prompt;
    std::shared_ptr<const AnswerObserver> observer;
    // Open prompts by application: the number each was opened under, and who waits for it.
    std::map<std::string, std::pair<uint64_t, Waiting>> open;
    uint64_t nextPrompt = 1;

    void answer(const std::string& appId, uint64_t number, std::optional<bool> granted) {
        Waiting waiting;
        std::shared_ptr<const AnswerObserver> told;
        Status status = Status::NotDetermined;
        {
            std::lock_guard lock(mutex);
            auto found = open.find(appId);
            // A number that does not match belongs to a prompt other than the one now open, so its
            // reply must not settle these waiters.
            if (found == open.end() || found->second.first != number) {
                return;
            }
            waiting.swap(found->second.second);
            open.erase(found);
            // No value means the prompt was dropped: nothing is stored and the observer is not
            // told. The waiters get NotDetermined, and with the entry erased the next request can
            // prompt again.
            if (granted) {
                status = *granted ? Status::Authorized : Status::Denied;
                statuses[appId] = status;
                told = observer;
            }
        }
        if (told) {
            (*told)(appId, status);
        }
        for (auto& [queue, completion] : waiting) {
            deliver(queue, std::move(completion), status);
        }
    }
};

AutomationPermission& AutomationPermission::shared() {
    static AutomationPermission permission;
    return permission;
}

AutomationPermission::AutomationPermission() : state_(std::make_shared<State>()) {}
AutomationPermission::~AutomationPermission() = default;

AutomationPermission::Status AutomationPermission::status(const std::string& appId) const {
    std::lock_guard lock(state_->mutex);
    auto found = state_->statuses.find(appId);
    return found == state_->statuses.end() ? Status::NotDetermined : found->second;
}

void AutomationPermission::setStatus(const std::string& appId, Status status) {
    std::lock_guard lock(state_->mutex);
    // NotDetermined is kept as a missing entry, because determine() takes whatever entry it finds
    // as the final answer and would not prompt.
    if (status == Status::NotDetermined) {
        state_->statuses.erase(appId);
    } else {
        state_->statuses[appId] = status;
    }
}

void AutomationPermission::setPrompt(Prompt prompt) {
    std::lock_guard lock(state_->mutex);
    state_->prompt = prompt ? std::make_shared<const Prompt>(std::move(prompt)) : nullptr;
}

void AutomationPermission::setAnswerObserver(AnswerObserver observer) {
    std::lock_guard lock(state_->mutex);
    state_->observer = observer ? std::make_shared<const AnswerObserver>(std::move(observer)) : nullptr;
}

void AutomationPermission::determine(const std::string& appId, bool askUser, std::shared_ptr<fnd::DispatchQueue> queue,
                                     std::function<void(Status)> completion) {
    std::shared_ptr<const Prompt> prompt;
    uint64_t number = 0;
    {
        std::lock_guard lock(state_->mutex);
        auto stored = state_->statuses.find(appId);
        if (stored != state_->statuses.end()) {
            deliver(queue, std::move(completion), stored->second);
            return;
        }
        if (!askUser || !state_->prompt || appId.empty()) {
            deliver(queue, std::move(completion), Status::NotDetermined);
            return;
        }
        auto [open, opened] = state_->open.try_emplace(appId);
        // The waiter is queued before the prompt is called, so a prompt that answers at once finds
        // it. Of two requests for one id, the first opens the prompt and the second only joins the
        // list.
        open->second.second.emplace_back(std::move(queue), std::move(completion));
        if (!opened) {
            return; // that application's prompt is already open and answers this request too
        }
        number = state_->nextPrompt++;
        open->second.first = number;
        prompt = state_->prompt;
    }
    // Outside the lock: a prompt may answer at once, and may ask about this very permission.
    std::weak_ptr<State> weak = state_;
    // The weak pointer lets a late answer find the state gone and do nothing. This local reference
    // ends when determine() returns, so a prompt that kept no copy is settled as dropped at that
    // point.
    auto settle = std::make_shared<PromptAnswer>([weak, appId, number](std::optional<bool> granted) {
        if (auto state = weak.lock()) {
            state->answer(appId, number, granted);
        }
    });
    (*prompt)(appId, [settle](bool granted) { settle->give(granted); });
}

} // namespace sys
