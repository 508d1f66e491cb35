/*
 * Keeps the device's clients in records_ and serves them to two sides. Control calls add, remove,
 * describe or change records under mutex_, then call MirrorLocked to copy volumes and host player
 * flags into io_. The I/O side reads that table through GetIOInfo without the lock. A separate
 * cache_, keyed by bundle identifier, holds volumes for clients until they are fetched once.
 */
#include "driver/LTClientsController.h"

#include "driver/LTAudioDriverConstants.h"
#include "platform/audio/hal/Properties.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kProcessIDKey = "cpid";
constexpr const char* kBundleIDKey = "cbid";
constexpr const char* kClientIDKey = "cuid";
constexpr const char* kRelativeVolumeKey = "rvol";
constexpr hal::PropertySelector kClientListSelector = au::fourcc("clst");

} // namespace

LTClientsController& LTClientsController::GetInstance() {
    static LTClientsController instance;
    return instance;
}

void LTClientsController::Initialize(hal::PlugInHostRef host) {
    std::lock_guard lock(mutex_);
    host_ = host;
}

// Input outside 0 to 100 is clamped first, so 120 gives 1.0. Within the range 10 becomes 0.1 and,
// squared, 0.01.
float LTClientsController::RawVolumeToScalar(double raw) {
    const double r = std::clamp(raw, 0.0, 100.0) / 100.0;
    return static_cast<float>(r * r);
}

// Inverse of RawVolumeToScalar: 0.25 has the root 0.5 and gives 50. Rounding instead of truncating
// absorbs float error, so a whole raw volume comes back unchanged.
int32_t LTClientsController::ScalarToRawVolume(float scalar) {
    const double s = std::clamp(static_cast<double>(scalar), 0.0, 1.0);
    return static_cast<int32_t>(std::lround(100.0 * std::sqrt(s)));
}

// The host pointer is copied under the lock and called after its release, so a host that reads the
// list from within the notification does not meet a held mutex_. Without a host nothing is
// reported.
void LTClientsController::ReportClientList() const {
    hal::PlugInHostRef host = nullptr;
    {
        std::lock_guard lock(mutex_);
        host = host_;
    }
    if (host != nullptr && host->PropertiesChanged != nullptr) {
        const hal::PropertyAddress address{kClientListSelector, hal::kAudioObjectPropertyScopeGlobal,
                                           hal::kAudioObjectPropertyElementMain};
        host->PropertiesChanged(host, kObjectID_Device, 1, &address);
    }
}

// Brings the I/O table in line with the records. A client keeps its slot while it exists, so a cycle never loses
// sight of it; records beyond the table play at full volume.
void LTClientsController::MirrorLocked() {
    auto hostPlayer = [&](const LTClient& client) {
        return hostPlayer_ && client.BundleID() && *client.BundleID() == *hostPlayer_;
    };
    std::map<uint32_t, size_t> placed;
    // First pass: refresh the slots whose client still exists and free the others. Relaxed loads
    // of the ids are enough, since the writers all hold mutex_.
    for (size_t i = 0; i < io_.size(); ++i) {
        const uint32_t id = io_[i].clientID.load(std::memory_order_relaxed);
        auto it = id == 0 ? records_.end() : records_.find(id);
        if (it == records_.end()) {
            io_[i].clientID.store(0, std::memory_order_release);
            continue;
        }
        io_[i].volume.store(it->second.RelativeVolume(), std::memory_order_relaxed);
        io_[i].isHostPlayer.store(hostPlayer(it->second), std::memory_order_relaxed);
        placed[id] = i;
    }
    size_t free = 0;
    // Second pass: put clients without a slot into free ones. If ids 1, 2 and 3 hold slots 0 to 2
    // and 2 is removed, the next new client takes slot 1 while 1 and 3 stay put.
    for (const auto& [id, client] : records_) {
        if (placed.count(id) > 0) {
            continue;
        }
        while (free < io_.size() && io_[free].clientID.load(std::memory_order_relaxed) != 0) {
            ++free;
        }
        if (free == io_.size()) {
            break;
        }
        io_[free].volume.store(client.RelativeVolume(), std::memory_order_relaxed);
        io_[free].isHostPlayer.store(hostPlayer(client), std::memory_order_relaxed);
        // The id goes last, with release order: a reader that finds it with its acquire load also
        // sees the volume and flag stored above.
        io_[free].clientID.store(id, std::memory_order_release);
    }
}

// real-time
LTClientsController::IOInfo LTClientsController::GetIOInfo(uint32_t clientID) const noexcept {
    // Zero marks an empty slot, and a freed slot keeps its old volume, so looking up id 0 could
    // return a departed client's values. Ids not in the table get the defaults, 1.0 and not host
    // player.
    if (clientID != 0) {
        for (const auto& slot : io_) {
            if (slot.clientID.load(std::memory_order_acquire) == clientID) {
                return {slot.volume.load(std::memory_order_relaxed), slot.isHostPlayer.load(std::memory_order_relaxed)};
            }
        }
    }
    return {};
}

void LTClientsController::AddClient(const LTClient& client) {
    {
        std::lock_guard lock(mutex_);
        LTClient record = client;
        // A volume carried in by the caller is dropped here; a stored one has to be set again
        // after the add.
        record.SetRelativeVolume(1.0f);
        records_.insert_or_assign(record.ClientID(), record);
        MirrorLocked();
    }
    ReportClientList();
}

void LTClientsController::RemoveClientWithID(uint32_t clientID) {
    {
        std::lock_guard lock(mutex_);
        // Erasing an unknown id does nothing, but the list is still reported.
        records_.erase(clientID);
        MirrorLocked();
    }
    ReportClientList();
}

LTClient LTClientsController::GetClient(uint32_t clientID) const {
    std::lock_guard lock(mutex_);
    auto it = records_.find(clientID);
    // An unknown id yields the default record, for which IsDummyClient is true.
    return it == records_.end() ? LTClient() : it->second;
}

float LTClientsController::GetClientRelativeVolume(uint32_t clientID) const {
    std::lock_guard lock(mutex_);
    auto it = records_.find(clientID);
    return it == records_.end() ? 1.0f : it->second.RelativeVolume();
}

bool LTClientsController::SetClientsRelativeVolume(std::optional<int32_t> processID,
                                                   const std::optional<std::string>& bundleID, int32_t rawVolume) {
    const float scalar = RawVolumeToScalar(rawVolume);
    std::lock_guard lock(mutex_);
    bool matched = false;
    for (auto& [id, client] : records_) {
        // An absent criterion matches nothing, and a client without a bundle identifier can match
        // by process only. Either match suffices, so one call may change several records.
        const bool samePID = processID && client.ProcessID() == *processID;
        const bool sameBundle = bundleID && client.BundleID() && *client.BundleID() == *bundleID;
        if (samePID || sameBundle) {
            client.SetRelativeVolume(scalar);
            matched = true;
        }
    }
    MirrorLocked();
    return matched;
}

// Builds one of two shapes: with the volume on the raw scale, or with the client id. An absent or
// empty bundle identifier leaves its key out.
fnd::Value LTClientsController::Describe(const LTClient& client, bool withVolume) const {
    fnd::Value entry = fnd::Value::dictionary();
    entry.set(kProcessIDKey, client.ProcessID());
    if (client.BundleID() && !client.BundleID()->empty()) {
        entry.set(kBundleIDKey, *client.BundleID());
    }
    if (withVolume) {
        entry.set(kRelativeVolumeKey, ScalarToRawVolume(client.RelativeVolume()));
    } else {
        entry.set(kClientIDKey, static_cast<int64_t>(client.ClientID()));
    }
    return entry;
}

fnd::Value LTClientsController::GetClientList() const {
    std::lock_guard lock(mutex_);
    fnd::Value list = fnd::Value::array();
    for (const auto& [id, client] : records_) {
        list.push_back(Describe(client, false));
    }
    return list;
}

fnd::Value LTClientsController::GetClientVolumeStructure() const {
    std::lock_guard lock(mutex_);
    fnd::Value list = fnd::Value::array();
    for (const auto& [id, client] : records_) {
        list.push_back(Describe(client, true));
    }
    return list;
}

void LTClientsController::CacheClientPropertyInfo(const LTClient& client) {
    std::lock_guard lock(mutex_);
    if (client.BundleID()) {
        // A later client with the same bundle identifier replaces the earlier entry.
        cache_.insert_or_assign(*client.BundleID(), client);
    }
}

float LTClientsController::GetCachedVolumeForClient(const LTClient& client) {
    std::lock_guard lock(mutex_);
    if (!client.BundleID()) {
        return 1.0f;
    }
    auto it = cache_.find(*client.BundleID());
    if (it == cache_.end()) {
        return 1.0f;
    }
    const float volume = it->second.RelativeVolume();
    // The entry is used up: a second call for the same bundle identifier returns 1.0 until it is
    // cached again.
    cache_.erase(it);
    return volume;
}

void LTClientsController::SetHostPlayerBundleID(const std::optional<std::string>& bundleID) {
    std::lock_guard lock(mutex_);
    hostPlayer_ = bundleID;
    // Existing clients' flags depend on this identifier, so the table is refreshed at once. With
    // no identifier set, no client is the host player.
    MirrorLocked();
}
