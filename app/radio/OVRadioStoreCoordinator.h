#pragma once

#include "app/media/OVDataStoreItem.h"
#include "app/radio/OVRadioDataStoreItemType.h"
#include "platform/foundation/Error.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class OVRadioItemCollection;
class OVRadioLoadReceiver;
class OVRadioRequest;
class RadioCollection;
class RadiolineCountry;

// Turns a catalogue entry (none, a country, a collection) into the list below it, wrapped as an item collection and
// handed to the caller with the load holder of that fetch; also the region's and the popular stations, the search,
// cancelling, and the offline answer. Keeps no list of its own. Main thread only; completions run on the main
// thread, or before the call returns where said.
class OVRadioStoreCoordinator : public std::enable_shared_from_this<OVRadioStoreCoordinator> {
public:
    static constexpr const char* kNetworkFailureErrorDomain = "OVNetworkFailure";
    static constexpr int64_t kNetworkFailureErrorCode = 259;

    // (list or none, error or none, the fetch's load holder or none).
    using Completion = std::function<void(std::shared_ptr<OVRadioItemCollection>, std::optional<fnd::Error>,
                                          std::shared_ptr<OVRadioRequest>)>;

    // Who waits for a collection's sub-collections: a list read from the resources is handed to the receiver
    // directly, when the load the caller waits for then is still this one (or none).
    struct LoadCaller {
        std::function<std::shared_ptr<OVRadioRequest>()> pendingHolder;
        std::weak_ptr<OVRadioLoadReceiver> receiver;
    };

    static const std::shared_ptr<OVRadioStoreCoordinator>& shared();

    // The country whose stations are being fetched; cleared when that fetch has answered.
    std::shared_ptr<RadiolineCountry> countryItem;
    // The collection whose content is being fetched; cleared when that fetch has answered.
    std::shared_ptr<RadioCollection> radioCollections;

    // Offline, every fetch answers (none, the network failure, none) before returning none, and sends nothing.

    // None: the list of countries (a list comes even when the request fails); a country: its stations; any other
    // item: an empty answer at once and an empty holder.
    std::shared_ptr<OVRadioRequest> fetchCountryItems(const std::shared_ptr<OVDataStoreItem>& item,
                                                      Completion completion);
    // None: the top of the catalogue from the resources, before returning, no holder; a collection: its stations or
    // its sub-collections; any other item: nothing.
    std::shared_ptr<OVRadioRequest> fetchCollectionItems(const std::shared_ptr<OVDataStoreItem>& item,
                                                         Completion completion, LoadCaller caller = {});
    std::shared_ptr<OVRadioRequest> fetchLocalRadios(Completion completion);
    std::shared_ptr<OVRadioRequest> fetchPopularRadios(Completion completion);
    // The query is sent as typed.
    std::shared_ptr<OVRadioRequest> searchRadios(const std::string& query, Completion completion);

    // Marks the load's token cancelled and cancels its request; the answer may still come (as the cancellation
    // error) and callers drop it by the flag. None, or a holder without a token, does nothing.
    void cancelRequest(const std::shared_ptr<OVRadioRequest>& load);

    // The "OVNetworkFailure"/259 error when the Internet cannot be reached; none when it can.
    static std::optional<fnd::Error> networkFailureError();

private:
    // The popular stations (no query) and the search: one question each, 30 a page.
    std::shared_ptr<OVRadioRequest> searchStations(std::optional<std::string> query, OVRadioDataStoreItemType kind,
                                                   Completion completion);
};
