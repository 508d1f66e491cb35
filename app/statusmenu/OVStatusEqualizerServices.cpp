/*
 * Answers what the status menu's rows ask about Auto-EQ, capture, surround, output device and
 * hotkeys. An accessor first checks whether a function is installed for its question. If so, that
 * function's answer is used even when it is null or empty, and the director, router or device
 * manager is not asked. The one installed set lives in a static object that shared() reads and
 * setShared() replaces without a lock.
 */
#include "app/statusmenu/OVStatusEqualizerServices.h"

#include "app/devices/DeviceProfile.h"
#include "app/devices/OVDeviceDetecter.h"
#include "app/devices/OVMacDevice.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/director/OVPlaythroughEngine.h"
#include "app/director/OVSystemPlayer.h"
#include "app/director/OrvoDirector.h"
#include "app/effects/OVAutoEqualizer.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/mainwindow/OVMainPanels.h"
#include "app/mainwindow/OVRouter.h"
#include "app/remote/OVHotKeysDefaults.h"

#include "engine/effects/OrvoMac3DEffect.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/units/StreamDescription.h"

#include <string>
#include <utility>

namespace {

// Built on first use with no functions set. shared() hands out a reference to this object, so a
// reference taken before setShared() reads the new entries afterwards.
OVStatusEqualizerServices& installed() {
    static OVStatusEqualizerServices services;
    return services;
}

// The director's linked manager comes before the shared one. The stream format read and the
// headphone check both go through here, so they ask the same manager.
OrvoDeviceManager& deviceManager() {
    const std::shared_ptr<OrvoDeviceManager>& linked = OrvoDirector::director().links().manager;
    return linked ? *linked : *OrvoDeviceManager::shared();
}

} // namespace

const OVStatusEqualizerServices& OVStatusEqualizerServices::shared() {
    return installed();
}

// Replaces the whole set and merges nothing: an entry left empty here goes back to its fallback,
// even if the former set filled it.
void OVStatusEqualizerServices::setShared(OVStatusEqualizerServices services) {
    installed() = std::move(services);
}

std::shared_ptr<OVAutoEqualizer> OVStatusEqualizerServices::autoEQ() const {
    return autoEQSetting ? autoEQSetting() : OrvoDirector::director().audioSystem().autoEQSetting();
}

void OVStatusEqualizerServices::refreshEqualizerPanel() const {
    if (refreshEqualizerPanelAutoEQ) {
        refreshEqualizerPanelAutoEQ();
        return;
    }
    if (const std::shared_ptr<OVEqualizerPanel>& panel = OVRouter::sharedRouter().equalizerViewController()) {
        panel->refreshAutoEQControls();
    }
}

std::optional<OVStatusEqualizerServices::Capture> OVStatusEqualizerServices::capture() const {
    if (capturePlayer) {
        return capturePlayer();
    }
    const std::shared_ptr<OVSystemPlayer>& systemPlayer = OrvoDirector::director().systemPlayer();
    // Either link may be absent, the player or its engine. Both cases end in nullopt, which
    // differs from a Capture of zeros: that one comes from an existing engine.
    const std::shared_ptr<OVPlaythroughEngine> engine = systemPlayer ? systemPlayer->systemPlayer() : nullptr;
    if (!engine) {
        return std::nullopt;
    }
    return Capture{engine->playerStatus(), engine->silenceDuration(), engine->audioContentSourceType()};
}

std::optional<OVStatusEqualizerServices::Surround> OVStatusEqualizerServices::surround() const {
    if (surroundEffect) {
        return surroundEffect();
    }
    auto* model = dynamic_cast<OVSurroundEffect*>(
        OrvoDirector::director().audioSystem().audioEffectFor(oveffects::kSurroundSoundIdentifier));
    if (!model) {
        return std::nullopt;
    }
    Surround state;
    // Only the 3D unit can be muted out of the chain; any other engine effect counts as playing.
    const auto* unit = dynamic_cast<const OrvoMac3DEffect*>(model->effect().get());
    state.running = !unit || !unit->isMute();
    state.enableSpatialSurround = model->enableSpatialSurround();
    // Without a setting object storedMode keeps its 0, which reads as 3D surround. Settings are
    // looked up by text, hence the conversion of the numeric key.
    if (const auto& setting = model->effectSetting()) {
        state.storedMode = setting->settingValueForKey(std::to_string(OVSurroundEffect::kSurroundModeKey)).intValue();
    }
    return state;
}

uint32_t OVStatusEqualizerServices::outputChannels() const {
    if (outputChannelCount) {
        return outputChannelCount();
    }
    // Zeroed first: a failed read leaves 0 channels, which picks the two-channel lines.
    au::StreamDescription format{};
    const hal::ObjectID device = deviceManager().activeDeviceId();
    // Object id 0 means no device, and the short circuit then skips the read. A HAL status other
    // than 0 is a failure.
    if (device == 0 ||
        hal::System::shared().getProperty(
            device, {hal::kAudioDevicePropertyStreamFormat, hal::kAudioObjectPropertyScopeOutput, 0}, format) != 0) {
        return 0;
    }
    return format.channelsPerFrame;
}

bool OVStatusEqualizerServices::headphoneOutput() const {
    return isHeadphoneOutput ? isHeadphoneOutput()
                             : deviceManager().activeDeviceOutputType() == DeviceProfile::headphone;
}

int64_t OVStatusEqualizerServices::currentMacDeviceId() const {
    if (macDeviceId) {
        return macDeviceId();
    }
    const std::shared_ptr<OVMacDevice> device = OVDeviceDetecter().currentDevice();
    // -1 lies outside the family ids, which start at 0, so it cannot be taken for a real computer.
    return device ? device->deviceId() : -1;
}

std::optional<std::string> OVStatusEqualizerServices::shortcut(size_t position) const {
    const fnd::Value list =
        defaultHotKeysList ? defaultHotKeysList() : OVHotKeysDefaults::sharedHotkeyDefaults()->defaultHotKeysList();
    // The local list keeps the array alive while it is read. With 3 entries, position 2 is the
    // last one served and 3 gives nullopt.
    const fnd::Array* entries = list[OVHotKeysDefaults::kHotKeyListKey].asArray();
    if (!entries || position >= entries->size()) {
        return std::nullopt;
    }
    const std::string* text = (*entries)[position][OVHotKeysDefaults::kShortCutStringKey].asString();
    return text ? std::optional<std::string>(*text) : std::nullopt;
}
