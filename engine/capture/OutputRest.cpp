/*
 * Turns counts kept by the two audio threads into a rest callback after enough quiet and a wake
 * callback at the next sound. noteCaptured() and noteRendered() touch only counters and flags and
 * raise an event; handle(), on the run loop, decides and calls back. The store and sound totals
 * run on across rests, so quiet is judged by comparing them with the values last seen.
 */
#include "engine/capture/OutputRest.h"

#include "engine/capture/CaptureLog.h"
#include "platform/foundation/Log.h"

#include <cmath>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

OutputRest::OutputRest() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (fd_ < 0) {
        fnd::Log::error(kCaptureLogComponent, "No event descriptor: playthrough's output never rests");
        return;
    }
    source_ = fnd::RunLoop::main().addFileDescriptor(fd_, POLLIN, [this](short) { handle(); });
}

OutputRest::~OutputRest() {
    // The source goes first, so the run loop doesn't poll a closed or reused descriptor.
    source_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void OutputRest::start(double captureRate, std::function<void()> rest, std::function<void(int64_t onset)> wake) {
    rest_ = std::move(rest);
    wake_ = std::move(wake);
    const double rate = captureRate > 0 ? captureRate : 48000;
    // At 48000 Hz the limits are 240000 quiet frames and 12000 frames without a store.
    quietLimit_.store(std::llround(kQuietSeconds * rate));
    stallLimit_.store(std::llround(kStallSeconds * rate));
    soundsSeen_ = sounds_.load();
    storesSeen_ = stores_.load();
    quietFrames_ = 0;
    sinceStore_ = 0;
    restAsked_.store(false);
    woken_.store(false);
    resting_.store(false);
    // Without a descriptor the watch stays off, which keeps signal() from writing to -1.
    watching_.store(fd_ >= 0);
}

void OutputRest::stop() {
    watching_.store(false);
    resting_.store(false);
    woken_.store(false);
    restAsked_.store(false);
    rest_ = nullptr;
    wake_ = nullptr;
}

// real-time
void OutputRest::signal() noexcept {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

// real-time
void OutputRest::noteCaptured(double sampleTime, float peak) noexcept {
    if (!watching_.load(std::memory_order_relaxed)) {
        return;
    }
    stores_.fetch_add(1, std::memory_order_relaxed);
    if (peak <= kSilentPeak) {
        return;
    }
    // Sequentially consistent, like the load of resting_ below and its counterparts in handle():
    // with weaker ordering both threads could miss each other's store.
    sounds_.fetch_add(1);
    if (resting_.load() && !woken_.load(std::memory_order_relaxed)) {
        onset_.store(std::llround(sampleTime), std::memory_order_relaxed);
        woken_.store(true, std::memory_order_release);
        signal();
    }
}

// real-time
void OutputRest::noteRendered(uint32_t frames, bool captureRunning) noexcept {
    if (!watching_.load(std::memory_order_relaxed)) {
        return;
    }
    if (const uint64_t sounds = sounds_.load(); sounds != soundsSeen_) {
        soundsSeen_ = sounds;
        quietFrames_ = 0;
        return;
    }
    if (const uint64_t stores = stores_.load(std::memory_order_relaxed); stores != storesSeen_) {
        storesSeen_ = stores;
        sinceStore_ = 0;
    } else {
        sinceStore_ += frames;
    }
    // A stall holds quietFrames_ where it is. With 480-frame cycles the 26th without a store
    // (12480 > 12000) is the first not counted.
    if (captureRunning && sinceStore_ > stallLimit_.load(std::memory_order_relaxed)) {
        return;
    }
    quietFrames_ += frames;
    if (quietFrames_ >= quietLimit_.load(std::memory_order_relaxed) && !restAsked_.load(std::memory_order_relaxed)) {
        restSounds_.store(soundsSeen_, std::memory_order_relaxed);
        restAsked_.store(true, std::memory_order_release);
        signal();
    }
}

void OutputRest::handle() {
    uint64_t count = 0;
    // Drained before any return, or the descriptor would stay readable and the loop would call
    // again at once.
    [[maybe_unused]] const ssize_t read = ::read(fd_, &count, sizeof count);
    if (!watching_.load()) {
        return;
    }
    if (resting_.load()) {
        if (woken_.load(std::memory_order_acquire)) {
            resting_.store(false);
            woken_.store(false);
            restAsked_.store(false);
            // Nothing renders until the owner starts the output again.
            quietFrames_ = 0;
            sinceStore_ = 0;
            soundsSeen_ = sounds_.load();
            storesSeen_ = stores_.load();
            // Comes last, since the callback may start rendering, which uses the plain counters
            // reset above.
            if (wake_) {
                wake_(onset_.load(std::memory_order_relaxed));
            }
        }
        return;
    }
    // A capture thread that saw an earlier rest marked and withdrawn may have left its finding.
    woken_.store(false);
    if (!restAsked_.load(std::memory_order_acquire)) {
        return;
    }
    resting_.store(true);
    // If the rest was asked at count 7 and the count is now 8, it is withdrawn.
    if (sounds_.load() != restSounds_.load(std::memory_order_relaxed)) {
        // Sound came meanwhile: the output goes on.
        resting_.store(false);
        restAsked_.store(false);
        return;
    }
    if (rest_) {
        rest_();
    }
}
