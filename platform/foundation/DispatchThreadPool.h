#pragma once

#include "platform/foundation/DispatchQueue.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace fnd {

// The worker threads behind every non-main dispatch queue. Threads start on demand up to a small fixed limit and
// then live for the rest of the process; work of a higher quality of service is taken first.
class DispatchThreadPool : public std::enable_shared_from_this<DispatchThreadPool> {
public:
    static DispatchThreadPool& shared();

    explicit DispatchThreadPool(size_t maxThreads);
    void submit(QoS qos, std::function<void()> work);
    size_t maxThreads() const { return maxThreads_; }

private:
    void workerLoop();
    bool takeWork(std::function<void()>& work);

    const size_t maxThreads_;
    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::array<std::deque<std::function<void()>>, 5> queues_; // by QoS, highest last
    size_t threads_ = 0;
    size_t idle_ = 0;
};

} // namespace fnd
