// What the driver reports, queued from its calls and handled on the host's control thread.

#include "platform/audio/hal/host/PlugInHost.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/PropertyCopy.h"
#include "platform/audio/hal/StreamConfiguration.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/host/PlugInDeviceIO.h"
#include "platform/audio/hal/host/PlugInHostDevice.h"
#include "platform/audio/hal/host/PlugInHostSupport.h"
#include "platform/audio/hal/host/PlugInHostTable.h"
#include "platform/audio/hal/host/PlugInStorage.h"
#include "platform/audio/hal/io/IOPause.h"
#include "platform/audio/hal/io/IOThread.h"
#include "platform/audio/units/StreamDescription.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace hal {

using namespace pluginhost;

// ---- The host interface.

void PlugInHost::driverPropertiesChanged(ObjectID object, uint32_t count, const PropertyAddress* addresses) noexcept {
    // A notice holds four addresses, so longer lists are split: ten addresses become notices of 4,
    // 4 and 2. The addresses are copied, so the driver's array is not needed after the call.
    for (uint32_t first = 0; first < count; first += 4) {
        Notice notice{};
        notice.object = object;
        notice.count = std::min<uint32_t>(4, count - first);
        std::copy(addresses + first, addresses + first + notice.count, notice.addresses);
        // A full queue drops the notice: listeners then miss one change rather than the cycle waiting.
        notices_.push(notice);
    }
    // No lock, even on a cycle: one futex wake, as the bridge's cycles wake their own thread.
    wakeControl();
}

OSStatus PlugInHost::copyFromStorage(const char* key, fnd::Value* out) {
    if (key == nullptr || out == nullptr) {
        return kAudioHardwareIllegalOperationError;
    }
    *out = storage_->copy(key);
    return kAudioHardwareNoError;
}

OSStatus PlugInHost::writeToStorage(const char* key, const fnd::Value* value) {
    if (key == nullptr || value == nullptr) {
        return kAudioHardwareIllegalOperationError;
    }
    // A failed write reaches the driver as an unspecified error, distinct from the illegal
    // operation returned for null arguments.
    return storage_->write(key, *value) ? kAudioHardwareNoError : kAudioHardwareUnspecifiedError;
}

// Only queues the change; the control thread later hands action and info back to the driver
// unchanged. The info pointer is stored as it is, so what it points to must last until then.
void PlugInHost::requestConfigurationChange(ObjectID device, uint64_t action, void* info) {
    {
        std::lock_guard lock(controlMutex_);
        requests_.push_back({device, action, info});
    }
    // Woken after the push and outside the lock, so the control thread finds the request and need
    // not wait for this caller to let go of controlMutex_.
    wakeControl();
}

// ---- The control thread.

// Any thread, a cycle too: after publishing the work, move the word on so that a control thread about to sleep on
// the word it read before looking for work returns at once.
void PlugInHost::wakeControl() noexcept {
    controlWord_.fetch_add(1, std::memory_order_release);
    // Waking one waiter is enough, as the control thread is the one that sleeps on this word.
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&controlWord_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void PlugInHost::flush() {
    std::unique_lock lock(controlMutex_);
    // On the control thread the wait could never end, since that same thread has to finish the
    // pass being waited for.
    if (stopping_ || std::this_thread::get_id() == control_.get_id()) {
        return;
    }
    const uint64_t ticket = ++flushRequested_;
    wakeControl();
    // The wait releases controlMutex_ so that the loop can take its work. Stopping also ends it,
    // whether or not the ticket was reached.
    flushed_.wait(lock, [&] { return flushDone_ >= ticket || stopping_; });
}

// Sleeps until woken: an idle host has no timer.
void PlugInHost::controlLoop() {
    for (;;) {
        // Must be read before any queue is looked at. With 7 read here, work published during the
        // pass moves the word to 8, and the futex wait on 7 then returns at once instead of
        // sleeping over that work.
        const uint32_t seen = controlWord_.load(std::memory_order_acquire);
        std::unique_lock lock(controlMutex_);
        // Taken under the same lock as the requests, so the last pass still performs what was
        // queued before the stop was seen.
        const bool stopping = stopping_;
        const uint64_t target = flushRequested_;
        std::deque<ConfigurationRequest> requests;
        // Emptying the queue in one step lets the driver be called without controlMutex_; it may
        // ask for another change from inside one, and that waits for the next pass.
        requests.swap(requests_);
        lock.unlock();
        drainNotices();
        for (const auto& request : requests) {
            performConfigurationChange(request);
            // Drained after each change too, so that what the driver reported during it is
            // delivered before the next change and before any flush is released.
            drainNotices();
        }
        lock.lock();
        // The target was read before the work began. If it was 3 and a fourth flush arrives during
        // the pass, tickets up to 3 are released and the fourth waits for another pass.
        flushDone_ = std::max(flushDone_, target);
        flushed_.notify_all();
        lock.unlock();
        if (stopping) {
            return;
        }
        // The result is ignored because an early or interrupted return merely costs one more pass
        // over empty queues.
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&controlWord_), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
    }
}

void PlugInHost::drainNotices() {
    Notice notice{};
    while (notices_.pop(notice)) {
        // The vector is built here, on the control thread, so the driver's reporting call does not
        // allocate it.
        deliver(notice.object, std::vector<PropertyAddress>(notice.addresses, notice.addresses + notice.count));
    }
}

void PlugInHost::deliver(ObjectID plugInObject, std::vector<PropertyAddress> addresses) {
    std::lock_guard lock(mutex_);
    if (host_ == nullptr) {
        return;
    }
    const bool tree = std::any_of(addresses.begin(), addresses.end(),
                                  [](const PropertyAddress& a) { return changesTree(a.selector); });
    if (tree) {
        // Runs before the lookup below, so that an object the change has just brought in can
        // already have its device-layer ID. Objects without one are dropped.
        discover();
    }
    auto it = toDeviceLayer_.find(plugInObject);
    if (it == toDeviceLayer_.end()) {
        return;
    }
    const bool devicesChanged =
        plugInObject == kPlugInObject && std::any_of(addresses.begin(), addresses.end(), [](const PropertyAddress& a) {
            return a.selector == kAudioPlugInPropertyDeviceList;
        });
    host_->propertiesChanged(it->second, addresses);
    if (devicesChanged) {
        // A changed device list is announced a second time on the system object, under its own
        // selector, for listeners that watch there rather than on the plug-in.
        host_->propertiesChanged(kAudioObjectSystemObject, {{kAudioHardwarePropertyDevices}});
    }
}

// Takes a device-layer ID, whereas deliver() takes the driver's own and translates it.
void PlugInHost::report(ObjectID id, std::vector<PropertyAddress> addresses) {
    std::lock_guard lock(mutex_);
    if (host_ != nullptr && id != kAudioObjectUnknown) {
        host_->propertiesChanged(id, addresses);
    }
}

void PlugInHost::performConfigurationChange(const ConfigurationRequest& request) {
    // May be null for a device the host does not know; the driver still performs its change, but
    // nothing is refreshed or reported.
    auto device = deviceForPlugIn(request.device);
    const PlugInDriverInterface& d = **plugIn_.driver;
    {
        // Holds off I/O cycles to the end of this block, so none runs against a half-changed
        // device. Frames paced in meanwhile run afterwards.
        IOPause pause(gate_);
        if (d.PerformDeviceConfigurationChange(plugIn_.driver, request.device, request.action, request.info) !=
            kAudioHardwareNoError) {
            return;
        }
        if (!device) {
            return;
        }
        // Done while I/O is still held, so the first cycle after the pause already sees the new
        // layout.
        refreshLayout(*device);
        // The clock may have changed its rate: cycles go on from where the new clock stands.
        if (device->io->isRunning()) {
            device->io->startClock(hostTime());
        }
    }
    // Sent after the pause has ended, and without comparing old and new values, so listeners may
    // hear of a property that kept its value.
    report(device->id, {{kAudioDevicePropertyNominalSampleRate},
                        {kAudioDevicePropertyZeroTimeStampPeriod},
                        {kAudioDevicePropertyStreamConfiguration, kAudioObjectPropertyScopeInput},
                        {kAudioDevicePropertyStreamConfiguration, kAudioObjectPropertyScopeOutput},
                        {kAudioDevicePropertyPreferredChannelLayout, kAudioObjectPropertyScopeInput},
                        {kAudioDevicePropertyPreferredChannelLayout, kAudioObjectPropertyScopeOutput}});
    const auto layout = device->io->layout();
    for (ObjectID stream : {layout.inputStream, layout.outputStream}) {
        if (stream != kAudioObjectUnknown) {
            // The layout holds the driver's stream IDs, so they are translated first; a direction
            // without a stream is skipped.
            report(objectID(stream), {{kAudioStreamPropertyVirtualFormat}, {kAudioStreamPropertyPhysicalFormat}});
        }
    }
}

} // namespace hal
