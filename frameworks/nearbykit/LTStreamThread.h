#pragma once

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace fnd {
class RunLoop;
}

// A thread that runs its own run loop for one stream of a connection (the sender's or the receiver's), until
// stopped. Blocks handed to it after it stopped are dropped, never run on a loop that is gone.
class LTStreamThread {
public:
    explicit LTStreamThread(std::string name);
    // Joins the thread, or lets it go when the last owner goes on the thread itself.
    ~LTStreamThread();
    LTStreamThread(const LTStreamThread&) = delete;
    LTStreamThread& operator=(const LTStreamThread&) = delete;

    // Starts the thread and runs `first` on it before anything handed over later. Returns once the loop exists.
    void start(std::function<void()> first);
    bool isStarted() const;
    // Runs `block` on the thread at its loop's next pass; false (block dropped) when the thread is not running.
    bool perform(std::function<void()> block);
    // Runs `last` on the thread after what is already handed over, then ends the loop. Does not wait.
    void stop(std::function<void()> last);
    // Ends the loop from the thread itself, after the block that calls this.
    void stopFromInside();
    void join();
    // For an owner that goes away on the thread itself: `owner` is released after the loop ended, so the state the
    // thread runs on outlives it.
    void releaseOnExit(std::shared_ptr<void> owner);
    bool isCurrent() const;

private:
    void body(std::function<void()> first, std::promise<void>* ready);

    const std::string name_;
    mutable std::mutex mutex_;
    fnd::RunLoop* loop_ = nullptr;
    bool stopping_ = false;
    std::shared_ptr<void> keepAlive_;
    std::thread thread_;
    std::thread::id id_;
};
