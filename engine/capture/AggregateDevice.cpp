/*
 * Builds an aggregate audio device around one output device, adds a process tap to it and hands
 * the captured buffers to an observer. Construction sets up the device, the process list and the
 * tap in that order, each step using what the one before left in the members. After that, a change
 * in the system's process list or in the user's choices rewrites the tap's processes and makes
 * sure the tap is still attached. Between start and stop the I/O procedure runs on the audio
 * thread and reaches the object through its client data pointer.
 */
#include "engine/capture/AggregateDevice.h"

#include "engine/capture/CaptureLog.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/TapDescription.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Random.h"

#include <algorithm>
#include <fstream>
#include <set>

namespace {

// Processes with these bundle identifiers are skipped by refreshProcessList, so they are neither
// offered to the user nor put in the tap.
const std::set<std::string, std::less<>> kOwnBundleIDs = {
    "com.lumentide.Orvo3D", "com.lumentide.Orvo3DXAS", "com.lumentide.Orvo3D-suitely", "com.lumentide.Orvo3D.Playdock"};

// The scope defaults to global; the device queries for transport type and UID pass the output
// scope instead.
hal::PropertyAddress address(hal::PropertySelector selector,
                             hal::PropertyScope scope = hal::kAudioObjectPropertyScopeGlobal) {
    return {selector, scope, hal::kAudioObjectPropertyElementMain};
}

// The format must hold exactly one %d, since the status is the only argument passed on.
void logFailure(const char* format, int32_t status) {
    fnd::Log::writef(fnd::LogLevel::Error, kCaptureLogComponent, format, int(status));
}

} // namespace

// The order matters: the sub-device list is written to the device found or created first,
// configureTap copies the process list, and attachTapToAggregate needs the tap's UID. A step that
// fails leaves its member unset rather than throwing, and the methods that need the device return
// early when it is unknown.
AggregateDevice::AggregateDevice(hal::ObjectID outputDevice, std::shared_ptr<fnd::UserDefaults> defaults)
    : inputDeviceId_(outputDevice), defaults_(std::move(defaults)) {
    findOrCreateAggregate();
    useOutputDeviceAsSubDevice();
    refreshProcessList();
    configureTap();
    attachTapToAggregate();
    listenForProcessListChanges();
}

// The I/O procedure holds a raw pointer to this object and is registered on device_, so it is
// stopped before the device is destroyed.
AggregateDevice::~AggregateDevice() {
    stop();
    hal::System& system = hal::System::shared();
    if (tap_ != hal::kAudioObjectUnknown) {
        system.destroyProcessTap(tap_);
        tap_ = hal::kAudioObjectUnknown;
    }
    if (device_ != hal::kAudioObjectUnknown) {
        system.destroyAggregateDevice(device_);
        device_ = hal::kAudioObjectUnknown;
    }
    // Removal passes the same address, queue and listener block as listenForProcessListChanges.
    // The block captures this, so the registration must not outlive the object.
    if (processListListener_) {
        system.removePropertyListener(hal::kAudioObjectSystemObject,
                                      address(hal::kAudioHardwarePropertyProcessObjectList), fnd::DispatchQueue::main(),
                                      processListListener_);
        processListListener_ = {};
    }
}

// Looks for the aggregate whose UID was stored earlier, and creates one under a fresh random UID
// if there is none. If creation fails, device_ stays unknown and the stored UID is left as it was.
void AggregateDevice::findOrCreateAggregate() {
    hal::System& system = hal::System::shared();
    const std::string storedUID = defaults_->stringForKey(kAggregateUIDKey).value_or("");
    if (!storedUID.empty()) {
        std::vector<hal::ObjectID> devices;
        system.getPropertyList(hal::kAudioObjectSystemObject, address(hal::kAudioHardwarePropertyDevices), devices);
        for (const hal::ObjectID candidate : devices) {
            uint32_t transport = 0;
            std::string uid;
            const auto output = hal::kAudioObjectPropertyScopeOutput;
            // Each test guards the next: the transport value counts only if its read succeeded,
            // and the UID is asked for only from aggregate devices.
            if (system.getProperty(candidate, address(hal::kAudioDevicePropertyTransportType, output), transport) ==
                    0 &&
                transport == hal::kAudioDeviceTransportTypeAggregate &&
                system.getPropertyString(candidate, address(hal::kAudioDevicePropertyDeviceUID, output), uid) == 0 &&
                uid == storedUID) {
                device_ = candidate;
            }
        }
    }
    // Still unknown both when no UID was stored and when no listed aggregate carries the stored
    // one; either way a new device is made.
    if (device_ != hal::kAudioObjectUnknown) {
        return;
    }
    const std::string uid = sec::Random::uuidString();
    const fnd::Value description{{hal::kAudioAggregateDeviceNameKey, kAggregateName},
                                 {hal::kAudioAggregateDeviceUIDKey, uid}};
    hal::ObjectID created = hal::kAudioObjectUnknown;
    const int32_t status = system.createAggregateDevice(description, created);
    if (status != 0) {
        logFailure("audiotapdebug AudioHardwareCreateAggregateDevice failed %d", status);
        return;
    }
    if (created == hal::kAudioObjectUnknown) {
        fnd::Log::error(kCaptureLogComponent,
                        "audiotapdebug AudioHardwareCreateAggregateDevice failed kAudioObjectUnknown");
        return;
    }
    device_ = created;
    // Stored only after creation has succeeded, so the defaults never name a device that was not
    // made.
    defaults_->setString(kAggregateUIDKey, uid);
}

// Writes a list with the output device's UID as its single entry, so an aggregate found again from
// earlier takes on the output device given this time.
void AggregateDevice::useOutputDeviceAsSubDevice() {
    if (device_ == hal::kAudioObjectUnknown) {
        return;
    }
    hal::System& system = hal::System::shared();
    std::string uid;
    if (const int32_t status = system.getPropertyString(
            inputDeviceId_, address(hal::kAudioDevicePropertyDeviceUID, hal::kAudioObjectPropertyScopeOutput), uid);
        status != 0) {
        logFailure("audiotapdebug AudioObjectGetPropertyData-kAudioDevicePropertyDeviceUID failed %d", status);
        return;
    }
    fnd::Value subDevices = fnd::Value::array();
    subDevices.push_back(uid);
    if (const int32_t status =
            system.setPropertyValue(device_, address(hal::kAudioAggregateDevicePropertyFullSubDeviceList), subDevices);
        status != 0) {
        logFailure("audiotapdebug AudioObjectSetPropertyData-kAudioAggregateDevicePropertyFullSubDeviceList failed %d",
                   status);
    }
}

std::string AggregateDevice::processName(hal::ObjectID process) {
    int32_t pid = 0;
    // The process object is first turned into a pid; without a positive one there is no /proc
    // entry to read.
    if (hal::System::shared().getProperty(process, address(hal::kAudioProcessPropertyPID), pid) != 0 || pid <= 0) {
        return "Unknown";
    }
    // The kernel's short command name of the process; read as a file, nothing is run.
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (!comm || !std::getline(comm, name) || name.empty()) {
        return "Unknown";
    }
    return name;
}

// Builds the new lists in locals and replaces the members only when the set of processes differs,
// so a false result leaves them untouched. The info dictionary is keyed by the object ID in
// decimal, the ordered list holds every process kept, and the tapped list holds those whose add
// state is true.
bool AggregateDevice::refreshProcessList() {
    hal::System& system = hal::System::shared();
    std::vector<hal::ObjectID> processes;
    const int32_t status = system.getPropertyList(hal::kAudioObjectSystemObject,
                                                  address(hal::kAudioHardwarePropertyProcessObjectList), processes);
    if (status != 0) {
        logFailure("audiotapdebug AudioObjectGetPropertyData-kAudioHardwarePropertyProcessObjectList failed %d",
                   status);
    }
    bool changed = false;
    fnd::Value info = fnd::Value::dictionary();
    std::vector<hal::ObjectID> ordered;
    std::vector<hal::ObjectID> tapped;
    for (const hal::ObjectID process : processes) {
        std::string bundleID;
        if (const int32_t s = system.getPropertyString(process, address(hal::kAudioProcessPropertyBundleID), bundleID);
            s != 0) {
            logFailure("audiotapdebug AudioObjectGetPropertyData-kAudioProcessPropertyBundleID failed %d", s);
        }
        // A process without a bundle identifier is left out too, which also covers a failed read
        // that leaves the string empty.
        if (bundleID.empty() || kOwnBundleIDs.count(bundleID) != 0) {
            continue;
        }
        const std::string key = std::to_string(process);
        fnd::Value entry;
        // A known process keeps its entry, and with it the user's add state; its name is not read
        // again. A new process starts out tapped.
        if (const fnd::Value* old = audioProcessInfo_.find(key)) {
            entry = *old;
        } else {
            entry = fnd::Value{{kProcessNameKey, processName(process)}, {kAddStateKey, true}};
            changed = true;
        }
        // Read before the entry is moved into the dictionary on the next line.
        const bool add = entry[kAddStateKey].boolValue();
        info.set(key, std::move(entry));
        ordered.push_back(process);
        if (add) {
            tapped.push_back(process);
        }
    }
    // A newcomer sets the flag, and a departure alone shows in the size. With 40 and 41 known,
    // losing 41 gives sizes 1 and 2; if 42 replaces 41 both sizes are 2, and only the flag reveals
    // the change.
    if (!changed && info.size() == audioProcessInfo_.size()) {
        return false;
    }
    audioProcessInfo_ = std::move(info);
    orderedAudioProcessList_ = std::move(ordered);
    audioProcessList_ = std::move(tapped);
    return true;
}

// Finds the tap or creates it, then leaves it with the processes in audioProcessList_. It can be
// called again at any time after the list changes: a tap that is found has its description
// rewritten instead of being replaced.
void AggregateDevice::configureTap() {
    hal::System& system = hal::System::shared();
    std::vector<hal::ObjectID> taps;
    system.getPropertyList(hal::kAudioObjectSystemObject, address(hal::kAudioHardwarePropertyTapList), taps);
    const std::string cached = defaults_->stringForKey(kTapUIDKey).value_or("");
    hal::ObjectID found = hal::kAudioObjectUnknown;
    std::string foundUID;
    for (const hal::ObjectID candidate : taps) {
        std::string uid;
        system.getPropertyString(candidate, address(hal::kAudioTapPropertyUID), uid);
        // With a cached UID only that UID counts, and a tap that merely has the right name is
        // passed over. The name is used only when nothing is cached, and the UID of the tap it
        // finds is then cached.
        if (!cached.empty()) {
            if (uid == cached) {
                found = candidate;
                foundUID = uid;
            }
            continue;
        }
        fnd::Value description;
        system.getPropertyValue(candidate, address(hal::kAudioTapPropertyDescription), description);
        const auto parsed = hal::TapDescription::fromValue(description);
        if (parsed && parsed->name == kTapName) {
            found = candidate;
            foundUID = uid;
            defaults_->setString(kTapUIDKey, uid);
            break;
        }
    }
    if (found != hal::kAudioObjectUnknown) {
        tap_ = found;
        tapUID_ = foundUID;
        fnd::Value description;
        system.getPropertyValue(tap_, address(hal::kAudioTapPropertyDescription), description);
        auto parsed = hal::TapDescription::fromValue(description);
        // Only the process list is replaced in the description just read, so the tap's other
        // settings survive. A description that cannot be parsed is not written back.
        if (parsed) {
            parsed->processes = audioProcessList_;
            system.setPropertyValue(tap_, address(hal::kAudioTapPropertyDescription), parsed->toValue());
        }
        return;
    }
    // A stereo mixdown of the listed processes. The list names the processes to include, matching
    // the add states it was built from.
    hal::TapDescription description;
    description.name = kTapName;
    description.processes = audioProcessList_;
    description.isPrivate = false;
    description.isMixdown = true;
    description.isMono = false;
    description.isExclusive = false;
    description.stream = 1;
    description.muteBehavior = hal::TapMuteBehavior::MutedWhenTapped;
    hal::ObjectID created = hal::kAudioObjectUnknown;
    if (const int32_t status = system.createProcessTap(description, created); status != 0) {
        logFailure("audiotapdebug AudioHardwareCreateProcessTap failed %d", status);
        return;
    }
    // Kept before the UID is read, so the destructor still destroys the tap if that read fails.
    tap_ = created;
    if (const int32_t status = system.getPropertyString(tap_, address(hal::kAudioTapPropertyUID), tapUID_);
        status != 0) {
        logFailure("audiotapdebug AudioObjectGetPropertyData kAudioTapPropertyUID  failed %d", status);
        return;
    }
    defaults_->setString(kTapUIDKey, tapUID_);
}

// Appends the tap's UID to the device's tap list unless it is already there, so repeated calls add
// no duplicate and other entries are kept. An unreadable list is treated as empty.
void AggregateDevice::attachTapToAggregate() {
    if (device_ == hal::kAudioObjectUnknown || tapUID_.empty()) {
        return;
    }
    hal::System& system = hal::System::shared();
    fnd::Value list;
    if (system.getPropertyValue(device_, address(hal::kAudioAggregateDevicePropertyTapList), list) != 0 ||
        !list.isArray()) {
        list = fnd::Value::array();
    }
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].stringValue() == tapUID_) {
            return;
        }
    }
    list.push_back(tapUID_);
    system.setPropertyValue(device_, address(hal::kAudioAggregateDevicePropertyTapList), list);
}

// The callback runs on the main queue and rewrites the tap only when refreshProcessList reports a
// change. The block is kept in a member because the destructor needs it for removal.
void AggregateDevice::listenForProcessListChanges() {
    processListListener_ = hal::PropertyListenerBlock([this](const std::vector<hal::PropertyAddress>&) {
        if (refreshProcessList()) {
            configureTap();
            attachTapToAggregate();
        }
    });
    hal::System::shared().addPropertyListener(hal::kAudioObjectSystemObject,
                                              address(hal::kAudioHardwarePropertyProcessObjectList),
                                              fnd::DispatchQueue::main(), processListListener_);
}

// Only the add state is taken from the caller; names and unknown processes in the argument are
// ignored. The tap is rewritten at the end even if no state changed.
void AggregateDevice::updateAudioProcessInfo(const fnd::Value& info) {
    const fnd::Dictionary* entries = info.asDictionary();
    fnd::Dictionary* stored = audioProcessInfo_.asDictionary();
    if (!entries || !stored) {
        return;
    }
    for (const auto& [key, entry] : *entries) {
        // Keys that are not already stored are skipped. This also protects the number conversion
        // below, since stored keys were made by refreshProcessList from object IDs.
        const auto it = stored->find(key);
        if (it == stored->end()) {
            continue;
        }
        const bool add = entry[kAddStateKey].boolValue();
        if (add == it->second[kAddStateKey].boolValue()) {
            continue;
        }
        it->second.set(kAddStateKey, add);
        const auto process = static_cast<hal::ObjectID>(std::stoul(key));
        // Erasing first rules out a duplicate when the process is added. From 40, 41, 42, turning
        // 41 off gives 40, 42, and turning it on again gives 40, 42, 41; the next changed refresh
        // restores the system's order.
        audioProcessList_.erase(std::remove(audioProcessList_.begin(), audioProcessList_.end(), process),
                                audioProcessList_.end());
        if (add) {
            audioProcessList_.push_back(process);
        }
    }
    configureTap();
    attachTapToAggregate();
}

void AggregateDevice::start(std::weak_ptr<OrvoAudioInputObserver> observer) {
    if (procID_ != 0 || device_ == hal::kAudioObjectUnknown) {
        return;
    }
    // The observer and the time origin are set before the procedure is registered, because the
    // first callback may come as soon as the device starts.
    observer_.replace(observer.lock().get());
    startTime_ = 0;
    hal::System& system = hal::System::shared();
    hal::IOProcID id = 0;
    if (system.createIOProcID(device_, &AggregateDevice::ioProc, this, id) != 0) {
        fnd::Log::error(kCaptureLogComponent, "audiotapdebug the I/O procedure could not be registered");
        return;
    }
    if (system.start(device_, id) != 0) {
        // The registration is undone and procID_ stays 0, so isStarted stays false and a later
        // start can try again.
        system.destroyIOProcID(device_, id);
        fnd::Log::error(kCaptureLogComponent, "audiotapdebug the aggregate device did not start");
        return;
    }
    procID_ = id;
}

// May be called when not started; then only the observer is withdrawn. Otherwise the device is
// stopped before the procedure is destroyed, and the observer goes last, once no more callbacks
// are being requested.
void AggregateDevice::stop() {
    if (procID_ != 0) {
        hal::System& system = hal::System::shared();
        system.stop(device_, procID_);
        system.destroyIOProcID(device_, procID_);
        procID_ = 0;
    }
    observer_.withdraw();
}

// real-time
hal::OSStatus AggregateDevice::ioProc(hal::ObjectID, const au::TimeStamp*, const au::BufferList* inputData,
                                      const au::TimeStamp* inputTime, au::BufferList* outputData, const au::TimeStamp*,
                                      void* clientData) {
    auto& self = *static_cast<AggregateDevice*>(clientData);
    // Both buffer lists must have an entry before the input is indexed below. The output is only
    // checked, never written.
    if (!inputData || !outputData || !inputTime || inputData->count() == 0 || outputData->count() == 0) {
        return 0;
    }
    if (self.startTime_ == 0) {
        self.startTime_ = inputTime->sampleTime;
    }
    // The input time is const, so a copy carries the shifted sample time and the other fields go
    // through as received. With startTime_ at 48000, a buffer at 48512 is stamped 512.
    au::TimeStamp stamp = *inputTime;
    stamp.sampleTime = inputTime->sampleTime - self.startTime_;
    // The tap's stream follows the sub-device's own input streams.
    self.single_[0] = (*inputData)[inputData->count() > 1 ? 1 : 0];
    const au::AudioBuffer& buffer = self.single_[0];
    // A channel count of 0 is taken as 1 to avoid dividing by zero. Samples are 4 bytes each, so
    // 4096 bytes in 2 channels are 512 frames.
    const uint32_t channels = buffer.numberChannels ? buffer.numberChannels : 1;
    const uint32_t frames = buffer.dataByteSize / (channels * 4);
    // The scope object lives until the end of the if statement and so spans the whole call; with
    // no observer the buffer is dropped.
    if (RealTimeHandle<OrvoAudioInputObserver>::Scope observer(self.observer_); observer) {
        observer->didRenderAudio(self.single_, frames, stamp);
    }
    return 0;
}
