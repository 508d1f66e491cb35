/*
 * Holds one capture status and answers access requests with yes or no. requestAccess() posts the
 * result directly when the status is settled or no prompt is installed. Otherwise it queues the
 * request, and the first one queued opens the prompt, whose reply reaches them all through
 * answer().
 */
#include "platform/system/CapturePermission.h"

#include "platform/foundation/DispatchQueue.h"

namespace sys {

CapturePermission& CapturePermission::shared() {
    static CapturePermission permission;
    return permission;
}

CapturePermission::Status CapturePermission::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void CapturePermission::setStatus(Status status) {
    std::lock_guard lock(mutex_);
    status_ = status;
}

void CapturePermission::setPrompt(Prompt prompt) {
    std::lock_guard lock(mutex_);
    prompt_ = prompt ? std::make_shared<const Prompt>(std::move(prompt)) : nullptr;
}

void CapturePermission::requestAccess(std::shared_ptr<fnd::DispatchQueue> queue, std::function<void(bool)> completion) {
    std::shared_ptr<const Prompt> prompt;
    {
        std::lock_guard lock(mutex_);
        if (status_ != Status::NotDetermined || !prompt_) {
            // With no prompt, NotDetermined is reported as false but the status stays as it was.
            const bool granted = status_ == Status::Authorized;
            queue->async([completion = std::move(completion), granted] { completion(granted); });
            return;
        }
        waiting_.emplace_back(std::move(queue), std::move(completion));
        if (waiting_.size() > 1) {
            return; // the prompt is already open and answers this request too
        }
        // The shared copy keeps the prompt alive during the call even if setPrompt() replaces it.
        prompt = prompt_;
    }
    // Outside the lock: a prompt may answer at once.
    (*prompt)([this](bool granted) { answer(granted); });
}

void CapturePermission::answer(bool granted) {
    std::vector<std::pair<std::shared_ptr<fnd::DispatchQueue>, std::function<void(bool)>>> waiting;
    {
        std::lock_guard lock(mutex_);
        status_ = granted ? Status::Authorized : Status::Denied;
        // Emptied under the same lock that settles the status, so a concurrent request is either
        // in this list or sees the new status.
        waiting.swap(waiting_);
    }
    for (auto& [queue, completion] : waiting) {
        queue->async([completion = std::move(completion), granted] { completion(granted); });
    }
}

} // namespace sys
