#pragma once

#include "app/volume/OVAudioClientList.h"

#include <cstdint>
#include <memory>

// The view model behind the list of audio-playing applications: holds the controller's last list, refreshes it when
// the controller reports a new one, and switches per-application volume on and off through the director's
// controller. Main thread only.
class OVOtherAppsVolumeVM {
public:
    static constexpr const char* kAppWideVolumeStateChangeNotification = "AppWideVolumeStateChangeNotification";

    // Asks the director's controller (when there is one) for its list, and observes the list updates once it came.
    OVOtherAppsVolumeVM();
    ~OVOtherAppsVolumeVM();
    OVOtherAppsVolumeVM(const OVOtherAppsVolumeVM&) = delete;
    OVOtherAppsVolumeVM& operator=(const OVOtherAppsVolumeVM&) = delete;

    void didUpdateAppList();
    // Always ends by posting "AppWideVolumeStateChangeNotification".
    void applyAppWideVolumeState(bool enabled);
    // The rows of category 0 (groups); 0 without a list.
    int64_t groupClientCount() const;

    const std::shared_ptr<OVAudioClientList>& audioClientList() const { return audioClientList_; }

private:
    std::shared_ptr<OVAudioClientList> audioClientList_;
    // Completions that arrive after release find this empty.
    std::shared_ptr<OVOtherAppsVolumeVM*> self_ = std::make_shared<OVOtherAppsVolumeVM*>(this);
};
