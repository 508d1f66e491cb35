/*
 * Carries a restart request from the audio threads to the main thread through atomics alone.
 * request() and the note functions only store values. The owner's tick calls poll(), which takes
 * those values, logs failures and arms a one-shot timer for the restart. The request stays marked
 * after poll() has consumed its signal, so a new one counts only after clearRequest().
 */
#include "engine/capture/RestartWatch.h"

#include "engine/capture/CARingBuffer.h"
#include "engine/capture/CaptureLog.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DispatchTimerSource.h"
#include "platform/foundation/Log.h"

namespace {

constexpr const char* kSourcePath = "LTAudioSystem/OrvoAudioMac/OrvoSystemAudioPlayer";

} // namespace

RestartWatch::~RestartWatch() {
    stop();
}

void RestartWatch::start(std::function<void()> tick) {
    if (watch_) {
        return;
    }
    watch_ = fnd::DispatchTimerSource::make(fnd::DispatchQueue::main());
    watch_->setEventHandler(std::move(tick));
    watch_->schedule(interval_, interval_, interval_);
    watch_->resume();
}

void RestartWatch::setResting(bool resting) {
    const double interval = resting ? kRestingInterval : kInterval;
    // Both values come from the same two constants, so exact comparison holds. Returning here
    // keeps a running timer's phase: rescheduling on each call would push the next tick back.
    if (interval == interval_) {
        return;
    }
    interval_ = interval;
    if (watch_) {
        watch_->schedule(interval_, interval_, interval_);
    }
}

void RestartWatch::stop() {
    if (watch_) {
        watch_->cancel();
        watch_.reset();
    }
    // The next start() begins at the fast pace, even if the watch was stopped while resting.
    interval_ = kInterval;
    cancelScheduled();
}

// real-time
bool RestartWatch::request() noexcept {
    // The exchange lets exactly one of several simultaneous callers through; the others leave
    // without raising the signal again.
    if (requested_.exchange(true)) {
        return false;
    }
    // The audio threads only raise the signal; the main thread's watch arms the timer.
    signal_.store(true, std::memory_order_release);
    return true;
}

void RestartWatch::poll(std::function<void()> restart) {
    // A late delivery is waited for and costs at most a moment of sound: it is no error of the capture.
    if (const int32_t code = bufferError_.exchange(0);
        code == CARingBuffer::kNewerPartly || code == CARingBuffer::kNewerWhole) {
        fnd::Log::writef(fnd::LogLevel::Info, kCaptureLogComponent, "Orvo : AudioProcessor buffer error: %d", code);
    } else if (code != 0) {
        fnd::Log::writef(fnd::LogLevel::Error, kCaptureLogComponent, "AudioProcessor buffer error: %d", code);
    }
    if (const int32_t status = renderError_.exchange(0); status != 0) {
        printCaptureError(status, kSourcePath, 1192);
    }
    // Taking the signal makes one request schedule one restart, however many ticks follow before
    // it runs.
    if (!signal_.exchange(false)) {
        return;
    }
    cancelScheduled();
    scheduled_ = fnd::DispatchTimerSource::make(fnd::DispatchQueue::main());
    scheduled_->setEventHandler([restart = std::move(restart)] {
        fnd::Log::info(kCaptureLogComponent, "RestartingAudioProcessor");
        if (restart) {
            restart();
        }
    });
    // An interval of zero makes the timer fire once.
    scheduled_->schedule(0, 0, 2.0);
    scheduled_->resume();
}

void RestartWatch::cancelScheduled() {
    if (scheduled_) {
        scheduled_->cancel();
        scheduled_.reset();
    }
}
