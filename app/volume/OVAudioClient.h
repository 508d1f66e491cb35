#pragma once

#include "app/volume/OVAudioDeviceClient.h"

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One row of the per-application volume list: an application, or a group of system sound sources, with the device
// clients (processes) that belong to it. Rows are built on the generator's thread and then used on the main
// thread; nothing here locks.
class OVAudioClient {
public:
    static constexpr const char* kDidUpdateRelatedClientsNotification =
        "OVAudioClientDidUpdateRelatedClientsNotification";
    // Each an array of device-client descriptions (OVAudioDeviceClient::description).
    static constexpr const char* kRelatedClientsAddedKey = "OVAudioClientRelatedClientsAddedKey";
    static constexpr const char* kRelatedClientsRemovedKey = "OVAudioClientRelatedClientsRemovedKey";

    enum Category : uint64_t { Group = 0, Application = 1 };

    using DeviceClient = std::shared_ptr<OVAudioDeviceClient>;

    // Appends the device client, then posts the related-clients notification on the calling thread with the row as
    // sender.
    void addRelatedClient(DeviceClient client);
    // Removes every entry of it, then posts the notification.
    void removeRelatedClient(const DeviceClient& client);
    const std::vector<DeviceClient>& relatedClients() const { return groupedClients_; }
    const std::vector<DeviceClient>& groupedClients() const { return groupedClients_; }

    const std::optional<std::string>& clientName() const { return clientName_; }
    void setClientName(std::optional<std::string> name) { clientName_ = std::move(name); }
    const std::optional<std::string>& clientID() const { return clientID_; }
    void setClientID(std::optional<std::string> id) { clientID_ = std::move(id); }
    // An icon name of the desktop's icon theme; absent for groups.
    const std::optional<std::string>& clientIcon() const { return clientIcon_; }
    void setClientIcon(std::optional<std::string> icon) { clientIcon_ = std::move(icon); }
    const std::optional<std::string>& clientDescription() const { return clientDescription_; }
    void setClientDescription(std::optional<std::string> description) { clientDescription_ = std::move(description); }
    uint64_t category() const { return category_; }
    void setCategory(uint64_t category) { category_ = category; }
    // 0 to 100.
    double volumeLevel() const { return volumeLevel_; }
    void setVolumeLevel(double level) { volumeLevel_ = level; }
    // true: the row sounds; false: muted.
    bool volumeState() const { return volumeState_; }
    void setVolumeState(bool state) { volumeState_ = state; }
    // A slot for the user interface; never read here.
    const std::any& representedObject() const { return representedObject_; }
    void setRepresentedObject(std::any object) { representedObject_ = std::move(object); }
    bool isActive() const { return isActive_; }
    void setIsActive(bool active) { isActive_ = active; }
    // The application's bundle identifier, or the group's id or name: the key of the preset memory.
    const std::optional<std::string>& clientUniqueID() const { return clientUniqueID_; }
    void setClientUniqueID(std::optional<std::string> id) { clientUniqueID_ = std::move(id); }

private:
    void postRelatedClients(const char* key, const DeviceClient& client);

    std::vector<DeviceClient> groupedClients_;
    std::optional<std::string> clientName_;
    std::optional<std::string> clientID_;
    std::optional<std::string> clientIcon_;
    std::optional<std::string> clientDescription_;
    uint64_t category_ = Group;
    double volumeLevel_ = 0.0;
    bool volumeState_ = true;
    std::any representedObject_;
    bool isActive_ = false;
    std::optional<std::string> clientUniqueID_;
};
