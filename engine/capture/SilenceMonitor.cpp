/*
 * Turns the peak of each captured buffer into findings on the capture thread and hands them to the
 * main thread through a bounded queue. handle() keeps the running length of silence, push() never
 * waits for room, and deliver() empties the queue into the callbacks.
 */
#include "engine/capture/SilenceMonitor.h"

void SilenceMonitor::clearCallbacks() {
    silentAudio_ = nullptr;
    silentSample_ = nullptr;
    nonSilentSample_ = nullptr;
}

// real-time
void SilenceMonitor::check(const au::BufferList& buffers, double frameDuration) noexcept {
    if (!enabled_.load(std::memory_order_relaxed)) {
        return;
    }
    // Magnitudes: a buffer of only negative samples is sound too.
    handle(buffers.peakMagnitude(), frameDuration);
}

// real-time
void SilenceMonitor::push(Finding finding) noexcept {
    // Held findings go first, so they reach the queue before the newer one.
    if (heldNonSilent_ && findings_.push(Finding::NonSilentSample)) {
        heldNonSilent_ = false;
    }
    if (heldSilentAudio_ && findings_.push(Finding::SilentAudio)) {
        heldSilentAudio_ = false;
    }
    if (!findings_.push(finding)) {
        // One flag per kind is enough: several findings of a kind that met a full queue merge into
        // one.
        heldNonSilent_ = heldNonSilent_ || finding == Finding::NonSilentSample;
        heldSilentAudio_ = heldSilentAudio_ || finding == Finding::SilentAudio;
    }
}

// real-time
void SilenceMonitor::handle(float peak, double frameDuration) noexcept {
    if (peak != 0.0f) {
        // Only the first sound after counted silence is reported, not each buffer of continuing
        // sound.
        if (duration_.load(std::memory_order_relaxed) > 0) {
            push(Finding::NonSilentSample);
        }
        duration_.store(0, std::memory_order_relaxed);
        return;
    }
    push(Finding::SilentSample);
    const double total = duration_.load(std::memory_order_relaxed) + frameDuration;
    // With 512 frames at 48000 Hz a buffer lasts about 0.01067 s, so a tolerance of 10 s is
    // reached at the 938th silent buffer. The count then restarts, and unbroken silence is
    // reported once per tolerance.
    if (total >= double(tolerance_.load(std::memory_order_relaxed))) {
        duration_.store(0, std::memory_order_relaxed);
        if (reportsSilentAudio_) {
            push(Finding::SilentAudio);
        }
        return;
    }
    duration_.store(total, std::memory_order_relaxed);
}

void SilenceMonitor::deliver() {
    while (const auto finding = findings_.pop()) {
        switch (*finding) {
        case Finding::SilentSample:
            if (silentSample_) {
                silentSample_(true);
            }
            break;
        case Finding::NonSilentSample:
            if (nonSilentSample_) {
                nonSilentSample_();
            }
            break;
        case Finding::SilentAudio:
            if (silentAudio_) {
                silentAudio_(true);
            }
            break;
        }
    }
}
