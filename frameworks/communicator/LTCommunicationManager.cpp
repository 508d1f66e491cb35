#include "frameworks/communicator/LTCommunicationManager.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/net/HttpSession.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

// Answers of the maker's services are small JSON documents; a larger one is refused rather than held in memory.
constexpr int64_t kMaximumAnswerBytes = 16 * 1024 * 1024;

std::atomic<size_t> liveSessions{0};

std::mutex& anchorsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string>& defaultAnchors() {
    static std::vector<std::string> anchors;
    return anchors;
}

// The session with a count of how many are alive, so that tests can tell none was left behind.
struct CountedSession {
    explicit CountedSession(net::HttpSessionConfiguration configuration) : session(std::move(configuration)) {
        liveSessions.fetch_add(1);
    }
    ~CountedSession() { liveSessions.fetch_sub(1); }
    net::HttpSession session;
};

} // namespace

struct LTCommunicationManager::State {
    std::vector<std::string> anchors;
    mutable std::mutex mutex;
    // Held by the tasks, not by the manager: the last delivery releases it.
    std::weak_ptr<net::HttpSession> session;
    // Tasks not yet delivered, in the order added.
    std::vector<std::weak_ptr<LTCommunicationTask>> tasks;

    std::shared_ptr<net::HttpSession> sessionLocked() {
        if (auto existing = session.lock())
            return existing;
        net::HttpSessionConfiguration configuration;
        configuration.maxResponseBytes = kMaximumAnswerBytes;
        configuration.additionalTrustAnchorsPem = anchors;
        auto counted = std::make_shared<CountedSession>(std::move(configuration));
        std::shared_ptr<net::HttpSession> made(counted, &counted->session);
        session = made;
        return made;
    }

    void pruneLocked() {
        std::erase_if(tasks, [](const std::weak_ptr<LTCommunicationTask>& weak) {
            auto task = weak.lock();
            return !task || task->isFinished();
        });
    }
};

LTCommunicationManager::LTCommunicationManager() : LTCommunicationManager(std::vector<std::string>{}) {}

LTCommunicationManager::LTCommunicationManager(std::vector<std::string> additionalTrustAnchorsPem)
    : state_(std::make_shared<State>()) {
    state_->anchors = defaultTrustAnchorsPem();
    for (auto& anchor : additionalTrustAnchorsPem)
        state_->anchors.push_back(std::move(anchor));
}

LTCommunicationManager::~LTCommunicationManager() = default;

void LTCommunicationManager::addCommunicationTask(const std::shared_ptr<LTCommunicationTask>& task,
                                                  LTCommunicationTask::CompletionHandler completion) {
    if (!task)
        return;
    task->setCompletionHandler(std::move(completion));
    std::shared_ptr<net::HttpSession> session;
    {
        std::lock_guard lock(state_->mutex);
        state_->pruneLocked();
        session = state_->sessionLocked();
        state_->tasks.push_back(task);
    }
    // Started from the main queue, never inside this call: a cancel in the caller's same turn still finds the
    // task unsent.
    fnd::DispatchQueue::main()->async([task, session]() mutable { task->start(std::move(session)); });
}

void LTCommunicationManager::cancelAllCommunicationTask() {
    std::vector<std::shared_ptr<LTCommunicationTask>> tasks;
    {
        std::lock_guard lock(state_->mutex);
        state_->pruneLocked();
        for (const auto& weak : state_->tasks) {
            if (auto task = weak.lock())
                tasks.push_back(std::move(task));
        }
    }
    for (const auto& task : tasks)
        task->cancel();
}

std::shared_ptr<LTCommunicationTask> LTCommunicationManager::taskWithIdentifier(uint64_t identifier) const {
    std::lock_guard lock(state_->mutex);
    for (const auto& weak : state_->tasks) {
        auto task = weak.lock();
        if (task && !task->isFinished() && task->taskIdentifier() == identifier)
            return task;
    }
    return nullptr;
}

void LTCommunicationManager::enableLogs(bool enable) {
    kShouldEnableLogs.store(enable);
}

void LTCommunicationManager::setDefaultTrustAnchorsPem(std::vector<std::string> anchorsPem) {
    std::lock_guard lock(anchorsMutex());
    defaultAnchors() = std::move(anchorsPem);
}

std::vector<std::string> LTCommunicationManager::defaultTrustAnchorsPem() {
    std::lock_guard lock(anchorsMutex());
    return defaultAnchors();
}

size_t LTCommunicationManager::liveSessionCount() {
    return liveSessions.load();
}
