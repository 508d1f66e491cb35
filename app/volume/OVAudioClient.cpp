/*
 * Changes a row's device clients and then announces the change, so observers that read the row
 * already see its new state.
 */
#include "app/volume/OVAudioClient.h"

#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

void OVAudioClient::addRelatedClient(DeviceClient client) {
    groupedClients_.push_back(client);
    postRelatedClients(kRelatedClientsAddedKey, client);
}

void OVAudioClient::removeRelatedClient(const DeviceClient& client) {
    std::erase(groupedClients_, client);
    postRelatedClients(kRelatedClientsRemovedKey, client);
}

void OVAudioClient::postRelatedClients(const char* key, const DeviceClient& client) {
    fnd::Value clients = fnd::Value::array();
    // A null client gives an empty array, though addRelatedClient still stores the null entry.
    if (client) {
        clients.push_back(client->description());
    }
    fnd::NotificationCenter::defaultCenter().post(kDidUpdateRelatedClientsNotification, this,
                                                  fnd::Value{{key, std::move(clients)}});
}
