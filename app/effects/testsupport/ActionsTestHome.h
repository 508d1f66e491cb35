#pragma once

#include "app/effects/testsupport/RecordingRemote.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <string>
#include <vector>

class OVSettingsStore;
class OVPresetStore;
class OrvoAudioSystem;

namespace effectstest {

// What actions run against: a temporary home with a real settings store holding one profile ("Profile_01", every
// effect set up, the equalizer on preset "device01"), four presets ("device01" and "Rock" from the factory, "Jazz"
// from the computer's list, the user's "Mine"), the audio system installed in the environment over the headphone
// output with the product on, a connected recording phone and a log of the notifications actions post.
class ActionsTestHome {
public:
    ActionsTestHome();
    ~ActionsTestHome();
    ActionsTestHome(const ActionsTestHome&) = delete;
    ActionsTestHome& operator=(const ActionsTestHome&) = delete;

    struct Posted {
        std::string name;
        // The "OVActionEventType" of action notifications, else -1.
        int64_t event = -1;
        const void* object = nullptr;
        fnd::Value userInfo;
    };

    OVSettingsStore& store() { return *store_; }
    OVPresetStore& presets();
    OrvoAudioSystem& audioSystem() { return *audioSystem_; }
    RecordingRemote& remote() { return *remote_; }
    const std::vector<Posted>& posted() const { return posted_; }
    // The event numbers of the action notifications posted so far, in order.
    std::vector<int64_t> events() const;
    // The names of every notification posted so far, in order.
    std::vector<std::string> names() const;
    void clearPosted() { posted_.clear(); }

    // How many profile records carry the identifier.
    size_t profileCount(const std::string& identifier);
    // The active preset's identifier as the preset store remembers it.
    std::string activePresetIdentifier();
    // The 31 gains the active list's equalizer unit was sent last.
    fnd::Value sentEqualizerGains();
    bool shouldShowTempProfile() const;

private:
    settings::test::TemporaryHome home_;
    std::shared_ptr<OVSettingsStore> store_;
    std::unique_ptr<OrvoAudioSystem> audioSystem_;
    // Made after the environment was cleared.
    std::unique_ptr<RecordingRemote> remote_;
    std::vector<Posted> posted_;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;
};

} // namespace effectstest
