/*
 * Gives applications playing into the virtual device rows with their own volume and mute, and
 * remembers which preset belongs to which application. A list is built on a global queue, one at a
 * time, from a copy of the volume cache, and is published on the main queue, where the remaining
 * work is done. A change of the active clients updates the rows at once and, after a settling
 * timer, feeds the preset memory, which applies the preset of the newest player. startService
 * notes the system-sound device before taking that role over, and stopService saves the volumes
 * and gives the role back.
 */
#include "app/volume/OVAppwideVolumeController.h"

#include "app/effects/OVActionEvents.h"
#include "app/settings/OVDefaults.h"
#include "app/volume/OVVolumeEnvironment.h"

#include "engine/effects/LTDataStore.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace {

// Properties of the virtual device itself. The first takes an array of volume requests, the second
// takes the text "1" or "0" rather than a number, and the third yields the ids of the clients that
// are active.
constexpr hal::PropertySelector kAppVolumeSelector = au::fourcc("gavc");
constexpr hal::PropertySelector kVolumeControlSelector = au::fourcc("vcas");
constexpr hal::PropertySelector kActiveClientsSelector = au::fourcc("acls");

const hal::PropertyAddress kActiveClientsAddress{kActiveClientsSelector, hal::kAudioObjectPropertyScopeGlobal, 0};
const hal::PropertyAddress kSystemOutputAddress{hal::kAudioHardwarePropertyDefaultSystemOutputDevice,
                                                hal::kAudioObjectPropertyScopeGlobal, 0};
const hal::PropertyAddress kDefaultOutputAddress{hal::kAudioHardwarePropertyDefaultOutputDevice,
                                                 hal::kAudioObjectPropertyScopeGlobal, 0};

// The live controllers, so that an executor address from a notification can be told apart.
std::mutex& registryMutex() {
    // A static inside a function is created on first use, whatever the order in which source files
    // are initialised. The set holds bare addresses and is touched only under this mutex.
    static std::mutex mutex;
    return mutex;
}
std::unordered_set<const void*>& registry() {
    static std::unordered_set<const void*> controllers;
    return controllers;
}

// Bundle ids that do not count as players for the preset memory, compared by exact match. Volume
// requests are not filtered by this list.
const std::vector<std::string>& eliminatedIds() {
    static const std::vector<std::string> ids = {
        "com.apple.controlstrip",
        "com.apple.controlcenter",
        "com.apple.PowerChime",
        "com.apple.systemuiserver",
        "com.apple.loginwindow",
        "com.apple.AirPlayUIAgent",
        "systemsoundserverd",
        "com.apple.mediaremoted",
        "com.apple.audio.coreaudiod",
        "com.apple.sharingd",
        "com.apple.systempreferences",
        "com.apple.identityservicesd",
        "com.apple.TelephonyUtilities",
        "com.apple.preference.sound.remoteservice",
        "com.apple.preference.datetime.remoteservice",
        "com.apple.assistantd",
    };
    return ids;
}

} // namespace

std::shared_ptr<OVAppwideVolumeController> OVAppwideVolumeController::create(hal::ObjectID ltDeviceId,
                                                                             Workspace workspace) {
    // Building a list calls shared_from_this, which works only on an object already owned by a
    // shared_ptr, so controllers have to be created through here.
    return std::shared_ptr<OVAppwideVolumeController>(new OVAppwideVolumeController(ltDeviceId, std::move(workspace)));
}

OVAppwideVolumeController::OVAppwideVolumeController(hal::ObjectID ltDeviceId, Workspace workspace)
    : ltDeviceId_(ltDeviceId), workspace_(std::move(workspace)) {
    std::lock_guard lock(registryMutex());
    registry().insert(this);
}

// Clearing the pointer behind self_ comes first: timers, listeners and completions hold a weak
// handle to it and check both the handle and the pointer, so one that fires from now on finds null
// and does nothing. The generator is shared and may outlive this object, so its plain delegate
// pointer is cleared too.
OVAppwideVolumeController::~OVAppwideVolumeController() {
    *self_ = nullptr;
    invalidateRememberPresetTimer();
    stopObservingActiveClientList();
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    if (audioClientListGenerator_) {
        audioClientListGenerator_->setDelegate(nullptr);
    }
    std::lock_guard lock(registryMutex());
    registry().erase(this);
}

// A null executor is never a controller. The answer rests on the address alone, so a caller may
// pass a pointer whose object is long gone.
bool OVAppwideVolumeController::isController(const void* executor) {
    std::lock_guard lock(registryMutex());
    return executor && registry().contains(executor);
}

// ---- Start and stop.

void OVAppwideVolumeController::startService() {
    isServiceStarted_ = true;
    isRequestInProgress_ = false;
    // The stored volumes are loaded before the build at the end of this method, which copies them
    // to give the new rows their levels.
    clientVolumeCache_ = readVolumeFromCache();
    // The current system-sound device must be noted before the next line moves that role to the
    // virtual device; in the other order there would be nothing to return to at the stop.
    cacheDefaultDeviceIDs();
    setLTDeviceAsDefaultDevice();
    // On a second start the old generator is cut off before it is replaced, so it can no longer
    // call this object.
    if (audioClientListGenerator_) {
        audioClientListGenerator_->setDelegate(nullptr);
    }
    audioClientListGenerator_ = std::make_shared<OVAudioClientListGenerator>(ltDeviceId_, workspace_);
    audioClientListGenerator_->setDelegate(this);
    setEnabledVolumeControl(true);

    auto& center = fnd::NotificationCenter::defaultCenter();
    // No sender is named in these registrations, so the handlers hear about actions executed by
    // others as well as by this controller; didChangeActivePreset has to look at the executor for
    // that reason.
    center.addObserver(this, OVAudioClient::kDidUpdateRelatedClientsNotification, nullptr,
                       [this](const Notification& notification) { didUpdateRelatedClients(notification); });
    center.addObserver(this, OVActionEvents::actionExecutedNotificationName(), nullptr,
                       [this](const Notification& notification) { didChangeActivePreset(notification); });
    center.addObserver(
        this, kAutoSelectAppPresetStateChangeNotification, nullptr,
        [this](const Notification& notification) { didChangeStateForAutoSelectAppPreset(notification); });

    std::weak_ptr<OVAppwideVolumeController*> weak = self_;
    // The active clients are observed once this first request has ended, so that normally there
    // are rows to mark when the first change arrives. The handle is weak because the observation
    // must not keep a discarded controller alive.
    generateAudioClientListWithCompletion([weak](bool) {
        if (const auto self = weak.lock(); self && *self) {
            (*self)->observeActiveClientList();
        }
    });
}

void OVAppwideVolumeController::stopService() {
    // The flag falls first: a list build or a listener notice still under way checks it on the
    // main queue and then leaves the playing state and its timer alone.
    isServiceStarted_ = false;
    invalidateRememberPresetTimer();
    stopObservingActiveClientList();
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    saveCurrentVolumes();
    resetDefaultDevice();
}

void OVAppwideVolumeController::saveCurrentVolumes() {
    // Starting from the loaded cache keeps the volumes of applications that are not in the present
    // list. With A stored at 30 and only B showing at 70, both are saved. Level and mute state are
    // separate entries, so a muted row keeps the level it will return to; rows without an id are
    // not stored.
    fnd::Dictionary cache = clientVolumeCache_;
    if (audioClientList_) {
        for (const auto& row : audioClientList_->sortedAudioClientList()) {
            if (row->clientID()) {
                cache[*row->clientID()] = fnd::Value{{kVolumeStateKey, fnd::Value(row->volumeState())},
                                                     {kVolumeLevelKey, fnd::Value(row->volumeLevel())}};
            }
        }
    }
    saveVolumeToCache(cache);
}

// ---- Building the list.

void OVAppwideVolumeController::generateAudioClientListWithCompletion(std::function<void(bool)> completion) {
    // A request made during a build is refused with false at once and is not queued. This also
    // keeps buildVolumeCache_ unchanged while the running build reads it.
    if (isRequestInProgress_) {
        if (completion) {
            completion(false);
        }
        return;
    }
    isRequestInProgress_ = true;
    // There is no generator yet when a list is asked for before the service was started.
    if (!audioClientListGenerator_) {
        audioClientListGenerator_ = std::make_shared<OVAudioClientListGenerator>(ltDeviceId_, workspace_);
        audioClientListGenerator_->setDelegate(this);
    }
    audioClientListGenerator_->setClientsGroupMap(OVVolumeEnvironment::currentAudioClientGroups());
    // The build reads this copy, never the cache the main thread goes on changing.
    buildVolumeCache_ = clientVolumeCache_;
    // This reference is strong because the generator calls back to this object through a plain
    // delegate pointer from the global queue. The controller therefore lives at least until the
    // list has been published.
    auto self = shared_from_this();
    auto generator = audioClientListGenerator_;
    fnd::DispatchQueue::global()->async([self, generator, completion = std::move(completion)]() mutable {
        std::shared_ptr<OVAudioClientList> list = generator->generateAudioClientList();
        fnd::DispatchQueue::main()->async([self, list, completion = std::move(completion)] {
            self->audioClientList_ = list;
            // A stopped controller tracks no playing state: its preset timer must stay off after the stop.
            if (self->isServiceStarted_) {
                self->didUpdateActiveClientList();
            }
            // The flag is cleared before the completions run, so a completion may ask for the next
            // build and is not refused.
            self->isRequestInProgress_ = false;
            if (completion) {
                completion(true);
            }
            // The member is emptied before the loop, so a waiting caller that asks again from
            // inside its callback adds to a fresh vector and not to the one being walked.
            for (auto& waiting : std::exchange(self->pendingListCompletions_, {})) {
                waiting(self->audioClientList_);
            }
        });
    });
}

void OVAppwideVolumeController::getAudioClientListWithCompletion(
    std::function<void(std::shared_ptr<OVAudioClientList>)> completion) {
    // A list in hand is returned immediately, within this call, even when a newer one is being
    // built. The callback can therefore run before this method returns.
    if (audioClientList_) {
        completion(audioClientList_);
        return;
    }
    // A build is on its way: its list is the answer. (Asking for another would be refused, and the caller would get
    // no list at all until it asked again.)
    if (isRequestInProgress_) {
        pendingListCompletions_.push_back(std::move(completion));
        return;
    }
    std::weak_ptr<OVAppwideVolumeController*> weak = self_;
    generateAudioClientListWithCompletion([weak, completion = std::move(completion)](bool) {
        const auto self = weak.lock();
        completion(self && *self ? (*self)->audioClientList_ : nullptr);
    });
}

// Gives a row its stored level and mute state while a list is being built. It reads the build's
// copy of the cache because the build runs off the main thread. A row without an id, without an
// entry or with an entry that is not a dictionary keeps its own defaults, and so does a value
// whose key is missing.
void OVAppwideVolumeController::willAddAudioClient(OVAudioClient& client) {
    if (!client.clientID()) {
        return;
    }
    const auto found = buildVolumeCache_.find(*client.clientID());
    if (found == buildVolumeCache_.end() || !found->second.isDictionary()) {
        return;
    }
    const fnd::Value& entry = found->second;
    if (const fnd::Value* level = entry.find(kVolumeLevelKey)) {
        client.setVolumeLevel(static_cast<float>(level->doubleValue()));
    }
    if (const fnd::Value* state = entry.find(kVolumeStateKey)) {
        client.setVolumeState(state->boolValue(true));
    }
}

void OVAppwideVolumeController::didUpdateClientList() {
    // Saving and then reloading carries the present levels into the cache that the next build
    // copies. Without it, a row set to 50 since the last build would come back at its older cached
    // level.
    saveCurrentVolumes();
    clientVolumeCache_ = readVolumeFromCache();
    std::weak_ptr<OVAppwideVolumeController*> weak = self_;
    generateAudioClientListWithCompletion([weak](bool built) {
        // A refused build posts nothing, because no new list came of this request.
        if (const auto self = weak.lock(); built && self && *self) {
            fnd::NotificationCenter::defaultCenter().post(kClientListUpdateNotification, *self);
        }
    });
}

void OVAppwideVolumeController::didUpdateRelatedClients(const Notification& notification) {
    const auto* row = static_cast<const OVAudioClient*>(notification.object);
    const fnd::Value* added = notification.userInfo.find(OVAudioClient::kRelatedClientsAddedKey);
    if (!row || !added || !added->isArray()) {
        return;
    }
    // A client that joins a row later takes over the row's volume: it gets 40 in a row at 40, and
    // 0 in a muted row whatever its level.
    const double volume = row->volumeState() ? row->volumeLevel() : 0.0;
    for (size_t i = 0; i < added->size(); ++i) {
        const fnd::Value& client = (*added)[i];
        const fnd::Value* bundle = client.find("cbid");
        // The bundle id is passed on only when it is a string; otherwise the request identifies
        // the client by process alone.
        changeVolume(volume, bundle && bundle->isString() ? std::optional(bundle->stringValue()) : std::nullopt,
                     static_cast<int32_t>(client["cpid"].intValue()), ltDeviceId_);
    }
}

// ---- Volumes.

void OVAppwideVolumeController::updateVolumeLevel(double volume, OVAudioClient& client) {
    // The row is updated first and then one request goes out for each of its clients, since the
    // driver knows processes and not rows.
    client.setVolumeLevel(volume);
    for (const auto& deviceClient : client.relatedClients()) {
        changeVolume(volume, deviceClient->bundleId, deviceClient->processId, ltDeviceId_);
    }
}

void OVAppwideVolumeController::muteVolume(bool mute, OVAudioClient& client) {
    // The volume state means audible, so it is the opposite of mute. Muting sends 0 but leaves the
    // row's level alone: a row at 70 sends 0 when muted and 70 again when unmuted.
    client.setVolumeState(!mute);
    for (const auto& deviceClient : client.relatedClients()) {
        changeVolume(mute ? 0.0 : client.volumeLevel(), deviceClient->bundleId, deviceClient->processId, ltDeviceId_);
    }
}

void OVAppwideVolumeController::changeVolume(double volume, const std::optional<std::string>& bundleId,
                                             int32_t processId, hal::ObjectID device) {
    // The volume is cut to a whole number toward zero, so 49.9 is sent as 49 and 0.7 as 0. The
    // property takes an array, here with a single request.
    fnd::Value request{{"cpid", fnd::Value(static_cast<int64_t>(processId))},
                       {"rvol", fnd::Value(static_cast<int64_t>(static_cast<int32_t>(std::trunc(volume))))}};
    if (bundleId) {
        request.set("cbid", fnd::Value(*bundleId));
    }
    fnd::Value array = fnd::Value::array();
    array.push_back(std::move(request));
    // A refused request leaves the driver's previous volume in place; there is nothing better to do.
    hal::System::shared().setPropertyValue(device, {kAppVolumeSelector, hal::kAudioObjectPropertyScopeGlobal, 0},
                                           array);
}

void OVAppwideVolumeController::setEnabledVolumeControl(bool enabled) {
    hal::System::shared().setPropertyValue(ltDeviceId_,
                                           {kVolumeControlSelector, hal::kAudioObjectPropertyScopeGlobal, 0},
                                           fnd::Value(enabled ? "1" : "0"));
}

fnd::Dictionary OVAppwideVolumeController::readVolumeFromCache() {
    // Nothing stored yet reads as an empty dictionary, so callers need no separate case for a
    // first run.
    return OVDefaults::sharedDefaults()->readVolumeFromCache().value_or(fnd::Dictionary());
}

void OVAppwideVolumeController::saveVolumeToCache(const fnd::Dictionary& cache) {
    OVDefaults::sharedDefaults()->saveVolumeToCache(cache);
}

// ---- The system-sound device.

void OVAppwideVolumeController::cacheDefaultDeviceIDs() {
    // If the role cannot be read, the device stays 0, which resetDefaultDevice takes to mean that
    // there is nothing to restore.
    hal::ObjectID device = 0;
    hal::System::shared().getProperty(hal::kAudioObjectSystemObject, kSystemOutputAddress, device);
    // Found on the virtual device, the role was left there by a run that ended without its stop (a crash): putting
    // it back there at the stop would keep the sounds on the virtual device after the program is gone.
    if (device == ltDeviceId_) {
        // With virtual device 40 holding the role and 52 as default output, 52 is remembered. If
        // the default output is 40 as well, 40 is kept, and resetDefaultDevice then declines to
        // restore it.
        hal::ObjectID output = 0;
        if (hal::System::shared().getProperty(hal::kAudioObjectSystemObject, kDefaultOutputAddress, output) == 0 &&
            output != ltDeviceId_) {
            device = output;
        }
    }
    prevActiveSystemDeviceId_ = device;
}

void OVAppwideVolumeController::setLTDeviceAsDefaultDevice() {
    if (OVDefaults::sharedDefaults()->shouldSupportNotificationSoundControl()) {
        hal::System::shared().setProperty(hal::kAudioObjectSystemObject, kSystemOutputAddress, ltDeviceId_);
    }
}

void OVAppwideVolumeController::resetDefaultDevice() {
    hal::ObjectID device = 0;
    // The role is given back only if the virtual device still holds it, so a device chosen by
    // someone else in the meantime stays. This check also covers the case where the setting kept
    // the role from being taken at all.
    if (hal::System::shared().getProperty(hal::kAudioObjectSystemObject, kSystemOutputAddress, device) == 0 &&
        device == ltDeviceId_ && prevActiveSystemDeviceId_ != 0 && prevActiveSystemDeviceId_ != ltDeviceId_) {
        hal::System::shared().setProperty(hal::kAudioObjectSystemObject, kSystemOutputAddress,
                                          prevActiveSystemDeviceId_);
    }
}

// ---- Playing state.

void OVAppwideVolumeController::observeActiveClientList() {
    // Every start asks for the observation, so a listener already in place is kept rather than
    // registered twice.
    if (activeClientListUpdateCallback_) {
        return;
    }
    std::weak_ptr<OVAppwideVolumeController*> weak = self_;
    hal::PropertyListenerBlock block([weak](const std::vector<hal::PropertyAddress>&) {
        fnd::DispatchQueue::main()->async([weak] {
            // The flag is checked when the queued block runs, not when the notice arrives, because
            // the service may have been stopped in between.
            if (const auto self = weak.lock(); self && *self && (*self)->isServiceStarted_) {
                (*self)->didUpdateActiveClientList();
            }
        });
    });
    // The block is remembered only after a successful registration. A failed attempt can then be
    // repeated, and the stop does not try to remove a listener that was never added.
    if (hal::System::shared().addPropertyListener(ltDeviceId_, kActiveClientsAddress, fnd::DispatchQueue::main(),
                                                  block) == 0) {
        activeClientListUpdateCallback_ = block;
    }
}

void OVAppwideVolumeController::stopObservingActiveClientList() {
    if (activeClientListUpdateCallback_) {
        // Removal is given the same address, queue and block that the registration used, which is
        // why the block was kept.
        hal::System::shared().removePropertyListener(ltDeviceId_, kActiveClientsAddress, fnd::DispatchQueue::main(),
                                                     activeClientListUpdateCallback_);
        activeClientListUpdateCallback_ = {};
    }
}

// A failed read or a value of another type gives an empty set, which the callers treat as nobody
// playing.
std::set<uint32_t> OVAppwideVolumeController::readActiveClients() const {
    std::set<uint32_t> active;
    fnd::Value list;
    if (hal::System::shared().getPropertyValue(ltDeviceId_, kActiveClientsAddress, list) == 0 && list.isArray()) {
        for (size_t i = 0; i < list.size(); ++i) {
            // Ids are compared as unsigned 32-bit numbers. One delivered as a negative number
            // wraps to its unsigned form, -1 to 4294967295, and so still matches.
            active.insert(static_cast<uint32_t>(static_cast<int32_t>(list[i].intValue())));
        }
    }
    return active;
}

void OVAppwideVolumeController::didUpdateActiveClientList() {
    const std::set<uint32_t> active = readActiveClients();
    if (audioClientList_) {
        for (const auto& row : audioClientList_->audioClientList()) {
            // A group row counts as active whatever its clients do; another row is active as soon
            // as one of its clients is in the set.
            if (row->category() == OVAudioClient::Group) {
                row->setIsActive(true);
                continue;
            }
            const auto& clients = row->relatedClients();
            row->setIsActive(std::any_of(clients.begin(), clients.end(), [&](const auto& client) {
                return active.contains(client->deviceUniqueClientID);
            }));
        }
        // The order is refreshed after the flags have been set and before the notification, so
        // observers find rows that are both marked and sorted.
        audioClientList_->updateSort();
    }
    fnd::NotificationCenter::defaultCenter().post(kActiveClientListUpdateNotification, this);
    // Each change starts the wait anew, so a burst of starts and stops leads to a single pass once
    // the playing state has been steady for the whole interval.
    restartRememberPresetTimer(kPlayingStateSettleSeconds,
                               &OVAppwideVolumeController::handleCurrentActiveClientListGenerationProcess);
}

// ---- Preset memory.

void OVAppwideVolumeController::invalidateRememberPresetTimer() {
    if (rememberPresetTimer_) {
        rememberPresetTimer_->invalidate();
        rememberPresetTimer_.reset();
    }
}

bool OVAppwideVolumeController::hasPendingRememberPresetTimer() const {
    return rememberPresetTimer_ && rememberPresetTimer_->isValid();
}

void OVAppwideVolumeController::restartRememberPresetTimer(double seconds, void (OVAppwideVolumeController::*step)()) {
    // Both steps of the preset memory share this one timer, so arming it for one cancels whatever
    // the other had pending.
    invalidateRememberPresetTimer();
    std::weak_ptr<OVAppwideVolumeController*> weak = self_;
    rememberPresetTimer_ = fnd::Timer::make(seconds, false, [weak, step](fnd::Timer&) {
        if (const auto self = weak.lock(); self && *self) {
            ((*self)->*step)();
        }
    });
    fnd::RunLoop::main().addTimer(rememberPresetTimer_, fnd::kDefaultRunLoopMode);
}

// A client without a bundle id is not remembered, as there is nothing to compare with the excluded
// ids. The list is copied into the member on first use.
bool OVAppwideVolumeController::shouldRememberProcess(const std::optional<std::string>& bundleId) {
    if (!bundleId) {
        return false;
    }
    if (!eliminatedBundleIds_) {
        eliminatedBundleIds_ = eliminatedIds();
    }
    return std::find(eliminatedBundleIds_->begin(), eliminatedBundleIds_->end(), *bundleId) ==
           eliminatedBundleIds_->end();
}

bool OVAppwideVolumeController::countsAsPlaying(const OVAudioClient& row, const std::set<uint32_t>& active) {
    // Only application rows with a unique id qualify, because that id is the key of the preset
    // mapping.
    if (row.category() != OVAudioClient::Application || !row.clientUniqueID()) {
        return false;
    }
    for (const auto& client : row.relatedClients()) {
        // The same client must be both allowed and active. A row whose only active client is
        // com.apple.sharingd does not count, even if an allowed client sits silent beside it.
        if (client->bundleId && shouldRememberProcess(client->bundleId) &&
            active.contains(client->deviceUniqueClientID)) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> OVAppwideVolumeController::generateActiveClientList() {
    std::vector<std::string> ids;
    if (!audioClientList_) {
        return ids;
    }
    const std::set<uint32_t> active = readActiveClients();
    for (const auto& row : audioClientList_->audioClientList()) {
        // A row that counts as playing has a unique id, so the dereference below needs no check of
        // its own.
        if (countsAsPlaying(*row, active)) {
            ids.push_back(*row->clientUniqueID());
        }
    }
    return ids;
}

double OVAppwideVolumeController::severalPlayersDelay() {
    // Honoured only while the developer's test files are on, so no stray file changes a user's program.
    const std::optional<fnd::Value> file =
        LTDataStore::developerTestFile(kRememberPresetFile, LTDataStore::TestFileFolder::Desktop);
    if (!file) {
        return kSeveralPlayersSeconds;
    }
    // The file's number is kept between 0 and kLongestRememberDelay and rounded down, so 2.9
    // becomes 2 seconds.
    return std::floor(LTDataStore::clampedNumber(*file, "timer", 0.0, kLongestRememberDelay, 0.0));
}

void OVAppwideVolumeController::handleCurrentActiveClientListGenerationProcess() {
    invalidateRememberPresetTimer();
    // With two or more players a further wait follows, so that a brief second sound does not
    // switch the preset; with one or none the next step runs at once. The result of this count is
    // not passed on, since players may change during the wait and the next step reads them afresh.
    if (generateActiveClientList().size() > 1) {
        restartRememberPresetTimer(severalPlayersDelay(),
                                   &OVAppwideVolumeController::generateActiveClientListDataForRememberPreset);
    } else {
        generateActiveClientListDataForRememberPreset();
    }
}

// Keeps the ids of the players in the order in which they began, newest last. From [A], B starting
// gives [A, B]; if A is then found stopped, [B] remains, and A resuming gives [B, A], which makes
// A the newest. A player already known keeps its place.
void OVAppwideVolumeController::generateActiveClientListDataForRememberPreset() {
    invalidateRememberPresetTimer();
    const std::set<uint32_t> active = readActiveClients();
    std::set<std::string> present;
    if (audioClientList_) {
        for (const auto& row : audioClientList_->audioClientList()) {
            if (row->category() != OVAudioClient::Application || !row->clientUniqueID()) {
                continue;
            }
            const std::string& id = *row->clientUniqueID();
            present.insert(id);
            const bool known = std::find(currentActiveClientBundleIds_.begin(), currentActiveClientBundleIds_.end(),
                                         id) != currentActiveClientBundleIds_.end();
            if (countsAsPlaying(*row, active)) {
                if (!known) {
                    currentActiveClientBundleIds_.push_back(id);
                }
            } else {
                std::erase(currentActiveClientBundleIds_, id);
            }
        }
    }
    // Ids whose row has left the list are dropped here, because the loop above visits existing
    // rows only. Without any list this empties the order.
    std::erase_if(currentActiveClientBundleIds_, [&](const std::string& id) { return !present.contains(id); });
    associatePresetWithActiveClient();
}

void OVAppwideVolumeController::associatePresetWithActiveClient() {
    if (!OVDefaults::sharedDefaults()->enableAutoSwitchToLastPreset() || currentActiveClientBundleIds_.empty()) {
        return;
    }
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    // First, players without a remembered preset are given the current one. The mapping is read
    // again on each pass because updatePresetForActiveClient rewrites it.
    for (const std::string& id : currentActiveClientBundleIds_) {
        const std::optional<fnd::Dictionary> mapping = defaults->dictionaryForKey(kAppPresetMappingKey);
        if (!mapping || !mapping->contains(id)) {
            updatePresetForActiveClient(id);
        }
    }
    // Only the newest player decides the sound. One seen for the first time was just mapped to the
    // current preset, so nothing changes for it; one mapped earlier to another preset brings that
    // preset back.
    const std::string& newest = currentActiveClientBundleIds_.back();
    const std::optional<fnd::Dictionary> mapping = defaults->dictionaryForKey(kAppPresetMappingKey);
    if (!mapping) {
        return;
    }
    const auto entry = mapping->find(newest);
    if (entry == mapping->end() || !entry->second.isString()) {
        return;
    }
    const std::string presetId = entry->second.stringValue();
    // A remembered preset may have been deleted since, and one already active needs no second
    // change, which would show its feedback for nothing.
    if (!OVVolumeEnvironment::hasPreset(presetId) || OVVolumeEnvironment::currentActivePresetIdentifier() == presetId) {
        return;
    }
    // Passing this controller as the executor marks the change as automatic: didChangeActivePreset
    // ignores it, and the notify service recognises it.
    OVVolumeEnvironment::runApplyPresetChange(presetId, this);
}

void OVAppwideVolumeController::didChangeActivePreset(const Notification& notification) {
    if (!OVDefaults::sharedDefaults()->enableAutoSwitchToLastPreset() || !notification.userInfo.isDictionary()) {
        return;
    }
    // A change made by this controller must not be recorded as a choice; only presets set by other
    // executors are learned.
    if (OVActionEvents::actionEventEnum(notification.userInfo) != OVActionEvent::equalizerPresetChange ||
        OVActionEvents::executor(notification.userInfo) == this) {
        return;
    }
    // When several applications play, the choice is stored for the newest alone, the same one
    // whose preset associatePresetWithActiveClient applies.
    updatePresetForActiveClient(currentActiveClientBundleIds_.empty()
                                    ? std::nullopt
                                    : std::optional<std::string>(currentActiveClientBundleIds_.back()));
}

void OVAppwideVolumeController::updatePresetForActiveClient(const std::optional<std::string>& id) {
    if (!id) {
        return;
    }
    // Without a current preset the existing entry is left as it is, so an empty id never replaces
    // a remembered one.
    const std::optional<std::string> presetId = OVVolumeEnvironment::currentActivePresetIdentifier();
    if (!presetId || presetId->empty()) {
        return;
    }
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    // The mapping is stored as a whole, so it is read, changed in one place and written back;
    // starting from an empty one would forget the other applications.
    fnd::Dictionary mapping = defaults->dictionaryForKey(kAppPresetMappingKey).value_or(fnd::Dictionary());
    mapping[*id] = fnd::Value(*presetId);
    defaults->setDictionary(kAppPresetMappingKey, mapping);
}
