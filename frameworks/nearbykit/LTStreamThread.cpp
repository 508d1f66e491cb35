/*
 * Runs a private run loop on a thread of its own and lets other threads queue blocks on it. The
 * mutex guards the loop pointer, and a non-null pointer means the loop exists. The thread
 * publishes that pointer before start returns and clears it under the same lock after the loop has
 * ended, so nothing is queued on a loop that is gone. Stopping is final: a later start does
 * nothing.
 */
#include "frameworks/nearbykit/LTStreamThread.h"

#include "platform/foundation/RunLoop.h"

#include <pthread.h>

LTStreamThread::LTStreamThread(std::string name) : name_(std::move(name)) {}

LTStreamThread::~LTStreamThread() {
    stop({});
    join();
}

void LTStreamThread::start(std::function<void()> first) {
    std::lock_guard lock(mutex_);
    if (thread_.joinable() || stopping_) {
        return;
    }
    // Lives on this stack while the new thread holds a pointer to it, so the wait below must not
    // be skipped.
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    thread_ = std::thread([this, first = std::move(first), &ready]() mutable { body(std::move(first), &ready); });
    id_ = thread_.get_id();
    // The loop pointer is set under the lock by the thread; wait without holding it.
    mutex_.unlock();
    started.wait();
    // The guard unlocks once more on return, so the mutex has to be held again.
    mutex_.lock();
}

void LTStreamThread::body(std::function<void()> first, std::promise<void>* ready) {
    // Linux allows 15 characters plus the terminator and rejects longer names instead of cutting
    // them.
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    fnd::RunLoop& loop = fnd::RunLoop::current();
    {
        std::lock_guard lock(mutex_);
        loop_ = &loop;
    }
    ready->set_value();
    if (first) {
        first();
    }
    while (true) {
        {
            // Checked before the loop is entered too, which catches a stopFromInside made by
            // `first`.
            std::lock_guard lock(mutex_);
            if (stopping_) {
                break;
            }
        }
        loop.run();
    }
    // Declared before the lock so that the owner, and with it this object, goes after the lock is released.
    std::shared_ptr<void> owner;
    std::lock_guard lock(mutex_);
    loop_ = nullptr;
    owner = std::move(keepAlive_);
}

void LTStreamThread::releaseOnExit(std::shared_ptr<void> owner) {
    std::lock_guard lock(mutex_);
    keepAlive_ = std::move(owner);
}

bool LTStreamThread::isStarted() const {
    std::lock_guard lock(mutex_);
    return loop_ != nullptr;
}

bool LTStreamThread::perform(std::function<void()> block) {
    std::lock_guard lock(mutex_);
    if (!loop_ || stopping_) {
        return false;
    }
    loop_->perform(std::move(block));
    return true;
}

void LTStreamThread::stop(std::function<void()> last) {
    std::lock_guard lock(mutex_);
    if (stopping_) {
        return;
    }
    stopping_ = true;
    // Without a loop `last` is dropped, and the flag alone keeps a later start from running.
    if (!loop_) {
        return;
    }
    fnd::RunLoop* loop = loop_;
    loop_->perform([loop, last = std::move(last)] {
        if (last) {
            last();
        }
        loop->stop();
    });
}

void LTStreamThread::stopFromInside() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    if (loop_) {
        loop_->stop();
    }
}

void LTStreamThread::join() {
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) {
            return;
        }
        // Moved out so that the wait below does not hold the mutex, which the thread itself needs
        // in order to finish.
        thread = std::move(thread_);
    }
    // A thread cannot join itself, so when the last owner goes on this thread it is detached.
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
    } else {
        thread.join();
    }
}

bool LTStreamThread::isCurrent() const {
    std::lock_guard lock(mutex_);
    // The id outlives the thread and the system may reuse it, hence the loop check.
    return id_ == std::this_thread::get_id() && loop_ != nullptr;
}
