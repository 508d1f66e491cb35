/*
 * Starts catalogue fetches and wraps the records they bring back as lists for the caller's
 * completion. A fetch first checks the network, then makes a holder, starts the request with a
 * callback that captures this holder, and last stores the request's handle in it. Because the
 * callback hands back the same holder that the call returned, a caller can match an answer with
 * the load it is waiting for. The country or collection being fetched is kept as a member
 * meanwhile, and callbacks reach it through a weak pointer, so a running request does not keep the
 * coordinator alive.
 */
#include "app/radio/OVRadioStoreCoordinator.h"

#include "app/radio/Collections.h"
#include "app/radio/OVRadioItemCollection.h"
#include "app/radio/OVRadioRequest.h"
#include "app/radio/RadioCollection.h"
#include "app/radio/RadioCollectionLoadContext.h"
#include "app/radio/RadiolineCountries.h"
#include "app/radio/RadiolineCountry.h"
#include "app/radio/RadiolineRequests.h"
#include "app/radio/Radios.h"
#include "app/radio/RadiosFetch.h"
#include "platform/net/Reachability.h"

#include <utility>

namespace {

constexpr const char* kCountriesName = "Countries";
constexpr const char* kRadiosName = "Radios";
constexpr const char* kCollectionName = "Collection";
// Taken from RadiosFetch so that both use one station page size.
constexpr uint16_t kStationPageSize = RadiosFetch::kStationPageSize;

using Kind = OVRadioDataStoreItemType;

// A station list's answer as the caller takes it: an error alone, or the page wrapped. An answer with neither
// (nothing the service sends gives one) stays empty rather than a list of nothing.
void deliverStations(const OVRadioStoreCoordinator::Completion& completion, std::shared_ptr<Radios> page,
                     std::optional<fnd::Error> error, Kind kind, const std::shared_ptr<OVRadioRequest>& holder) {
    // The error is looked at first, so a page that comes together with an error is dropped.
    if (error) {
        completion(nullptr, std::move(error), holder);
        return;
    }
    if (!page) {
        completion(nullptr, std::nullopt, holder);
        return;
    }
    completion(OVRadioItemCollection::initWithName(std::move(page), kRadiosName, kind), std::nullopt, holder);
}

bool isResourceLink(const std::string& permalink) {
    return permalink.rfind("file", 0) == 0;
}

} // namespace

// Built on the first call, once even when threads race for it. It has to be owned by a shared_ptr:
// weak_from_this gives an empty pointer otherwise, and the callbacks could not clear the parent
// items.
const std::shared_ptr<OVRadioStoreCoordinator>& OVRadioStoreCoordinator::shared() {
    static const std::shared_ptr<OVRadioStoreCoordinator> coordinator = std::make_shared<OVRadioStoreCoordinator>();
    return coordinator;
}

std::optional<fnd::Error> OVRadioStoreCoordinator::networkFailureError() {
    if (net::Reachability::shared().isInternetReachable()) {
        return std::nullopt;
    }
    return fnd::Error(kNetworkFailureErrorDomain, kNetworkFailureErrorCode);
}

std::shared_ptr<OVRadioRequest> OVRadioStoreCoordinator::fetchCountryItems(const std::shared_ptr<OVDataStoreItem>& item,
                                                                           Completion completion) {
    // Comes before the holder and before countryItem is set, so an offline call leaves no state
    // behind.
    if (auto offline = networkFailureError()) {
        completion(nullptr, std::move(offline), nullptr);
        return nullptr;
    }
    auto holder = std::make_shared<OVRadioRequest>();
    if (!item) {
        // The service numbers its pages from 0, so this is the first one.
        RadiolineRequestHandle handle =
            RadiolineRequests::countries(0, OVRadioItemCollection::kCountriesPageSize)
                .performRequest([holder, completion = std::move(completion)](std::shared_ptr<RadiolineObject> record,
                                                                             std::optional<fnd::Error> error) {
                    // The countries list comes even with an error, so the browser can still offer to page it.
                    auto page = std::dynamic_pointer_cast<RadiolineCountries>(record);
                    // A missing record, or one of another type, makes the cast give null. The list
                    // is then made around null: it has its name but no entries.
                    completion(OVRadioItemCollection::initWithName(std::move(page), kCountriesName,
                                                                   Kind::OVRadioDataStoreItemTypeCountry),
                               std::move(error), holder);
                });
        // The handle exists only once performRequest has returned, so the holder is completed
        // afterwards. The callback sees it too, as both share one object.
        holder->request = std::make_shared<OVRequest>(std::move(handle));
        return holder;
    }
    if (auto country = std::dynamic_pointer_cast<RadiolineCountry>(item)) {
        countryItem = country;
        std::weak_ptr<OVRadioStoreCoordinator> weakSelf = weak_from_this();
        RadiolineRequestHandle handle =
            country->fetchRadios(kStationPageSize, [weakSelf, holder, completion = std::move(completion)](
                                                       std::shared_ptr<Radios> page, std::optional<fnd::Error> error) {
                // Unlike deliverStations, this passes on a page and an error that come together;
                // only a missing page leaves the caller without a list.
                if (page) {
                    completion(OVRadioItemCollection::initWithName(std::move(page), kRadiosName,
                                                                   Kind::OVRadioDataStoreItemTypeCountry),
                               std::move(error), holder);
                } else {
                    completion(nullptr, std::move(error), holder);
                }
                // Cleared after the completion has run, so the completion can still read which
                // country was fetched.
                if (auto self = weakSelf.lock()) {
                    self->countryItem = nullptr;
                }
            });
        holder->request = std::make_shared<OVRequest>(std::move(handle));
        return holder;
    }
    // The holder stays without a request here, which cancelRequest accepts and ignores.
    completion(nullptr, std::nullopt, holder);
    return holder;
}

std::shared_ptr<OVRadioRequest>
OVRadioStoreCoordinator::fetchCollectionItems(const std::shared_ptr<OVDataStoreItem>& item, Completion completion,
                                              LoadCaller caller) {
    if (auto offline = networkFailureError()) {
        completion(nullptr, std::move(offline), nullptr);
        return nullptr;
    }
    if (!item) {
        completion(OVRadioItemCollection::initWithName(Collections::localCollections(), kCollectionName,
                                                       Kind::OVRadioDataStoreItemTypeExplore),
                   std::nullopt, nullptr);
        return nullptr;
    }
    auto collection = std::dynamic_pointer_cast<RadioCollection>(item);
    // An item of another type ends the call without running the completion, so a caller must not
    // wait for an answer.
    if (!collection) {
        return nullptr;
    }
    // Set before the load starts, because a list from the resources can be answered before
    // loadContent returns, and its clean-up must find the member already set.
    radioCollections = collection;
    // A list among the resources is answered before the call returns; there is no load to tell apart.
    std::shared_ptr<OVRadioRequest> holder =
        isResourceLink(collection->permalink()) ? nullptr : std::make_shared<OVRadioRequest>();
    std::weak_ptr<OVRadioStoreCoordinator> weakSelf = weak_from_this();
    // Both branches below use the same clean-up: the station callback calls it directly, while the
    // other also hands it to the load context.
    auto clearRadioCollections = [weakSelf] {
        if (auto self = weakSelf.lock()) {
            self->radioCollections = nullptr;
        }
    };

    RadiolineRequestHandle handle;
    // Stations win whenever there are any. With childCount and productCount of 0 and 0, or 3 and
    // 5, stations are fetched; only a collection with children and no products, such as 3 and 0,
    // loads its sub-collections.
    if (collection->childCount() == 0 || collection->productCount() != 0) {
        handle = collection->fetchRadios([holder, clearRadioCollections, completion = std::move(completion)](
                                             std::shared_ptr<Radios> page, std::optional<fnd::Error> error) {
            deliverStations(completion, std::move(page), std::move(error), Kind::OVRadioDataStoreItemTypeExplore,
                            holder);
            clearRadioCollections();
        });
    } else {
        RadioCollectionLoadContext context;
        context.holder = holder;
        // The caller's two parts travel with the context because a list from the resources goes to
        // the receiver and not through networkCompletion.
        context.pendingHolder = std::move(caller.pendingHolder);
        context.clearRadioCollections = clearRadioCollections;
        context.receiver = std::move(caller.receiver);
        context.parent = item;
        context.networkCompletion = [holder, clearRadioCollections, completion = std::move(completion)](
                                        std::shared_ptr<Collections> list, std::optional<fnd::Error> error) {
            if (!list) {
                // The collection stays the one being fetched: its request may still be retried by the caller.
                completion(nullptr, std::move(error), holder);
                return;
            }
            completion(OVRadioItemCollection::initWithName(std::move(list), kCollectionName,
                                                           Kind::OVRadioDataStoreItemTypeExplore),
                       std::move(error), holder);
            clearRadioCollections();
        };
        handle = collection->loadContent(context);
    }
    // For a resource link the handle is not kept, so the caller gets nothing to cancel.
    if (holder) {
        holder->request = std::make_shared<OVRequest>(std::move(handle));
    }
    return holder;
}

std::shared_ptr<OVRadioRequest> OVRadioStoreCoordinator::fetchLocalRadios(Completion completion) {
    if (auto offline = networkFailureError()) {
        completion(nullptr, std::move(offline), nullptr);
        return nullptr;
    }
    auto holder = std::make_shared<OVRadioRequest>();
    // No parent item is involved, so the callback needs the holder and the completion but not the
    // coordinator.
    RadiolineRequestHandle handle = Radios::fetchLocalRadios(
        [holder, completion = std::move(completion)](std::shared_ptr<Radios> page, std::optional<fnd::Error> error) {
            deliverStations(completion, std::move(page), std::move(error), Kind::OVRadioDataStoreItemTypeLocal, holder);
        });
    holder->request = std::make_shared<OVRequest>(std::move(handle));
    return holder;
}

std::shared_ptr<OVRadioRequest> OVRadioStoreCoordinator::fetchPopularRadios(Completion completion) {
    // An absent query, rather than an empty text, is what sets this apart from a search.
    return searchStations(std::nullopt, Kind::OVRadioDataStoreItemTypePopular, std::move(completion));
}

std::shared_ptr<OVRadioRequest> OVRadioStoreCoordinator::searchRadios(const std::string& query, Completion completion) {
    return searchStations(query, Kind::OVRadioDataStoreItemTypeSearch, std::move(completion));
}

// The kind only labels the resulting list; the question sent depends on the query alone.
std::shared_ptr<OVRadioRequest> OVRadioStoreCoordinator::searchStations(std::optional<std::string> query,
                                                                        OVRadioDataStoreItemType kind,
                                                                        Completion completion) {
    if (auto offline = networkFailureError()) {
        completion(nullptr, std::move(offline), nullptr);
        return nullptr;
    }
    auto holder = std::make_shared<OVRadioRequest>();
    // Stamped like every station fetch, so that the list can page with the same question.
    RadiolineRequestHandle handle = RadiosFetch::firstPage(
        RadiosRequestType::radiosWith(std::nullopt, std::move(query), std::nullopt, RadiosOjectType::radio),
        kStationPageSize,
        [holder, kind, completion = std::move(completion)](std::shared_ptr<Radios> page,
                                                           std::optional<fnd::Error> error) {
            deliverStations(completion, std::move(page), std::move(error), kind, holder);
        });
    holder->request = std::make_shared<OVRequest>(std::move(handle));
    return holder;
}

// Neither parent item is touched here. They are left to the callbacks, as the answer to a
// cancelled load can still come.
void OVRadioStoreCoordinator::cancelRequest(const std::shared_ptr<OVRadioRequest>& load) {
    if (load && load->request) {
        load->request->cancel();
    }
}
