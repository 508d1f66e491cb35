/*
 * Keeps the rows as found and a separate sorted copy. The copy is a snapshot: adding a row or
 * changing its active state does not touch it, so updateSort must run again before the display
 * order reflects the change.
 */
#include "app/volume/OVAudioClientList.h"

#include <algorithm>
#include <map>

namespace {

using Client = OVAudioClientList::Client;

// Rows keep their discovery order within a category.
std::map<std::string, std::vector<Client>> buckets(const std::vector<Client>& clients) {
    std::map<std::string, std::vector<Client>> result;
    for (const Client& client : clients) {
        result[OVAudioClientList::categoryId(client->category())].push_back(client);
    }
    return result;
}

// Byte order of UTF-8 is code-point order: case-sensitive and not locale-aware, so "Xylo" precedes "banjo".
std::vector<Client> byName(std::vector<Client> clients) {
    // A row without a name sorts as an empty string, ahead of named ones; equal names stay in
    // discovery order.
    std::stable_sort(clients.begin(), clients.end(), [](const Client& a, const Client& b) {
        return a->clientName().value_or(std::string()) < b->clientName().value_or(std::string());
    });
    return clients;
}

} // namespace

void OVAudioClientList::addAudioClient(Client client) {
    if (client) {
        audioClients_.push_back(std::move(client));
    }
}

void OVAudioClientList::updateSort() {
    if (sortType_ == kSortByActiveState) {
        sortByActiveState();
    } else {
        sortAlphabetical();
    }
}

const std::vector<Client>& OVAudioClientList::sortedAudioClientList() {
    if (!sortedAudioClients_) {
        updateSort();
    }
    return *sortedAudioClients_;
}

int64_t OVAudioClientList::audioClientListCount() const {
    return sortedAudioClients_ ? static_cast<int64_t>(sortedAudioClients_->size()) : 0;
}

Client OVAudioClientList::audioClientAtIndex(int64_t index) const {
    if (!sortedAudioClients_ || index < 0 || index >= static_cast<int64_t>(sortedAudioClients_->size())) {
        return nullptr;
    }
    return (*sortedAudioClients_)[static_cast<size_t>(index)];
}

std::string OVAudioClientList::categoryId(uint64_t category) {
    return std::to_string(category);
}

void OVAudioClientList::sortAlphabetical() {
    auto grouped = buckets(audioClients_);
    // A missing category yields an empty bucket. Rows of a category other than 0 or 1 do not reach
    // the sorted copy.
    std::vector<Client> sorted = byName(grouped["0"]);
    for (const Client& client : byName(grouped["1"])) {
        sorted.push_back(client);
    }
    sortedAudioClients_ = std::move(sorted);
}

void OVAudioClientList::sortByActiveState() {
    auto grouped = buckets(audioClients_);
    std::vector<Client> sorted = byName(grouped["0"]);
    // Two passes keep discovery order within each half: A silent, B playing, C silent becomes B,
    // A, C.
    for (bool active : {true, false}) {
        for (const Client& client : grouped["1"]) {
            if (client->isActive() == active) {
                sorted.push_back(client);
            }
        }
    }
    sortedAudioClients_ = std::move(sorted);
}
