#pragma once

#include "frameworks/communicator/LTCommunicationTask.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A queue of tasks that share one HTTP session. The session lives while some task of the manager still has an
// answer to deliver, and is released after the last delivery; dropping the manager cancels nothing, so every task
// added still answers.
class LTCommunicationManager {
public:
    LTCommunicationManager();
    // Certificates (PEM) trusted besides the system's and the process-wide default ones.
    explicit LTCommunicationManager(std::vector<std::string> additionalTrustAnchorsPem);
    ~LTCommunicationManager();
    LTCommunicationManager(const LTCommunicationManager&) = delete;
    LTCommunicationManager& operator=(const LTCommunicationManager&) = delete;

    // Sets the task's completion and starts the task on the main queue's next turn.
    void addCommunicationTask(const std::shared_ptr<LTCommunicationTask>& task,
                              LTCommunicationTask::CompletionHandler completion);
    // Cancels every task not yet delivered: those not started never send, those in flight are stopped and
    // answer the cancellation error once.
    void cancelAllCommunicationTask();
    // The first task not yet delivered with that identifier, in the order added; nothing when none.
    std::shared_ptr<LTCommunicationTask> taskWithIdentifier(uint64_t identifier) const;
    // One switch for the whole process (kShouldEnableLogs), whichever manager sets it.
    void enableLogs(bool enable);

    // Anchors every manager made afterwards trusts, from the deployment file's "TrustAnchors" (set at start-up).
    static void setDefaultTrustAnchorsPem(std::vector<std::string> anchorsPem);
    static std::vector<std::string> defaultTrustAnchorsPem();
    // Sessions made by managers and not yet released, for tests that check nothing is left behind.
    static size_t liveSessionCount();

    struct State;

private:
    std::shared_ptr<State> state_;
};
