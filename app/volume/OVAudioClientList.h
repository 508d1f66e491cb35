#pragma once

#include "app/volume/OVAudioClient.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The rows of one generation in the order they were found, and their display order. Group rows always come first;
// the active-state sort then lists playing applications before silent ones, each in discovery order, so rows do not
// jump around by name while the user watches them.
class OVAudioClientList {
public:
    using Client = std::shared_ptr<OVAudioClient>;
    static constexpr uint64_t kSortByActiveState = 1;

    // An absent row is ignored. Does not sort.
    void addAudioClient(Client client);
    const std::vector<Client>& audioClientList() const { return audioClients_; }

    void updateSort();
    // Sorts first when no sort has run yet.
    const std::vector<Client>& sortedAudioClientList();
    // 0 until the first sort.
    int64_t audioClientListCount() const;
    // index < audioClientListCount().
    Client audioClientAtIndex(int64_t index) const;
    bool hasSorted() const { return sortedAudioClients_.has_value(); }

    uint64_t sortType() const { return sortType_; }
    void setSortType(uint64_t type) { sortType_ = type; }

    static std::string categoryId(uint64_t category);

    void sortAlphabetical();
    void sortByActiveState();

private:
    std::vector<Client> audioClients_;
    std::optional<std::vector<Client>> sortedAudioClients_;
    uint64_t sortType_ = kSortByActiveState;
};
