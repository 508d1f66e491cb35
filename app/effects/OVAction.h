#pragma once

#include "app/effects/OVActionEvent.h"
#include "app/effects/OVRemotePacket.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class OVAudioFilter;
class OrvoEffectslist;

// One change a user makes to the sound, created with its payload, optionally given its executor and told not to
// report, executed once and dropped. The frame of every `execute`: snapshot the profile, change the model of the
// active effect list, save, announce "OVActionExecutedNotification" (observers run inside execute) and report to a
// connected phone. Main thread only.
class OVAction {
public:
    virtual ~OVAction() = default;

    virtual void execute() = 0;

    // The object on whose behalf the action runs, compared by address by the observers; it must outlive execute.
    void setWithExecutor(const void* executor) { executor_ = executor; }
    const void* executor() const { return executor_; }
    // Actions that never report accept it and ignore it.
    virtual void setWithShouldUpdateRemote(bool shouldUpdateRemote) { shouldUpdateRemote_ = shouldUpdateRemote; }
    bool shouldUpdateRemote() const { return shouldUpdateRemote_; }
    void setShouldUpdateRemote(bool shouldUpdateRemote) { setWithShouldUpdateRemote(shouldUpdateRemote); }

    // The active list of the environment's audio system (system-wide or the music player's); none without one.
    static OrvoEffectslist* activeEffectList();
    // The model of the identifier in the active list; none when there is no such list or effect.
    static OVAudioFilter* activeEffect(std::string_view identifier);

protected:
    OVAction() = default;

    // The executor, or the action itself when nobody started it.
    const void* reportedExecutor() const { return executor_ ? executor_ : this; }
    // Posts "OVActionExecutedNotification" with the event, the executor and the extra user-info entries.
    void postExecuted(OVActionEvent event, const fnd::Value& extraUserInfo = {}) const;
    // Builds and sends the packet only when a phone is connected and this action reports.
    void reportToRemote(const std::function<std::optional<OVRemotePacket>()>& build) const;
    // The same without asking shouldUpdateRemote, for changes the phone always hears of.
    static void reportToRemoteWhenConnected(const std::function<std::optional<OVRemotePacket>()>& build);

private:
    const void* executor_ = nullptr;
    bool shouldUpdateRemote_ = true;
};

// The first change after a profile was chosen or saved copies the active profile into "TempProfile", which from
// then on is active and takes the changes; later changes find "ShouldShowTempProfile" set and copy nothing.
void saveCurrentSettingsAsTempProfile();

// The short name under which the phone knows an effect; "" for effects it does not show on their own.
std::string remoteEffectName(std::string_view identifier);
