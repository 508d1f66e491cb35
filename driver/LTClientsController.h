#pragma once

#include "driver/LTAudioDriverMutex.h"
#include "driver/LTClient.h"
#include "platform/audio/hal/PlugInInterface.h"
#include "platform/foundation/Value.h"

#include <array>
#include <atomic>
#include <map>
#include <optional>
#include <string>

// The device's clients and their volumes. Volumes travel on a raw 0 to 100 scale that stands for -96 dB to 0 dB
// and converts to a scalar by the square law (50 -> 0.25).
//
// The I/O thread never takes the records' lock: what a cycle needs of a client (its volume, whether it is the host
// player) is mirrored in a fixed table of atomics, updated under the lock whenever a record or the host player
// changes.
class LTClientsController {
public:
    struct IOInfo {
        float volume = 1.0f;
        bool isHostPlayer = false;
    };

    static LTClientsController& GetInstance();

    void Initialize(hal::PlugInHostRef host);

    // Stores a copy at volume 1.0 (replacing a record of the same id) and reports 'clst'.
    void AddClient(const LTClient& client);
    void RemoveClientWithID(uint32_t clientID);
    LTClient GetClient(uint32_t clientID) const;
    float GetClientRelativeVolume(uint32_t clientID) const;
    // Sets every record with that process id or that bundle identifier; whether any matched.
    bool SetClientsRelativeVolume(std::optional<int32_t> processID, const std::optional<std::string>& bundleID,
                                  int32_t rawVolume);
    // The 'clst' and 'gavc' arrays, ascending by client id.
    fnd::Value GetClientList() const;
    fnd::Value GetClientVolumeStructure() const;
    void CacheClientPropertyInfo(const LTClient& client);
    float GetCachedVolumeForClient(const LTClient& client);

    // The bundle identifier whose clients are the host player ('hbid').
    void SetHostPlayerBundleID(const std::optional<std::string>& bundleID);
    // real-time
    IOInfo GetIOInfo(uint32_t clientID) const noexcept;

    static float RawVolumeToScalar(double raw);
    static int32_t ScalarToRawVolume(float scalar);

private:
    static constexpr size_t kIOSlots = 64;
    struct IOSlot {
        std::atomic<uint32_t> clientID{0};
        std::atomic<float> volume{1.0f};
        std::atomic<bool> isHostPlayer{false};
    };

    LTClientsController() = default;
    void ReportClientList() const;
    void MirrorLocked();
    fnd::Value Describe(const LTClient& client, bool withVolume) const;

    hal::PlugInHostRef host_ = nullptr;
    mutable LTAudioDriverMutex mutex_;
    std::map<uint32_t, LTClient> records_;
    std::map<std::string, LTClient> cache_;
    std::optional<std::string> hostPlayer_;
    std::array<IOSlot, kIOSlots> io_;
};
