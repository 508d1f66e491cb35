#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace fnd {
class DispatchQueue;
}

namespace sys {

// The permission to capture audio. The desktop has no permission of its own for it, so this stands in: the
// application gives the answer it stored and installs a prompt that asks the user when none is stored yet.
class CapturePermission {
public:
    enum class Status : int64_t { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };
    // Asks the user; `answer` may be called later, from any thread, exactly once.
    using Prompt = std::function<void(std::function<void(bool granted)> answer)>;

    static CapturePermission& shared();

    Status status() const;
    // The application's stored answer (at start, and whenever it changes it).
    void setStatus(Status status);
    void setPrompt(Prompt prompt);

    // Answers on `queue` whether capture is allowed. Not determined yet: the prompt asks (once for every request
    // made while it is open) and its answer is kept; without a prompt the answer is no and nothing is kept.
    void requestAccess(std::shared_ptr<fnd::DispatchQueue> queue, std::function<void(bool granted)> completion);

private:
    void answer(bool granted);

    mutable std::mutex mutex_;
    Status status_ = Status::NotDetermined;
    std::shared_ptr<const Prompt> prompt_;
    std::vector<std::pair<std::shared_ptr<fnd::DispatchQueue>, std::function<void(bool)>>> waiting_;
};

} // namespace sys
