/*
 * Wraps one radio record as a browsable list and grows it page by page. The record's dynamic type
 * decides what is possible: a Collections record only lists its entries, while countries and
 * stations can also fetch further pages. A fetch marks the shared record as loading, appends the
 * answer to it, clears the mark and then reports just the new entries. Since the mark and the page
 * number live in the record, collections that share a record also share its paging state.
 */
#include "app/radio/OVRadioItemCollection.h"

#include "app/radio/Collections.h"
#include "app/radio/OVRadioRequest.h"
#include "app/radio/RadiolineCountries.h"
#include "app/radio/RadiolineRequests.h"
#include "app/radio/Radios.h"

#include <typeinfo>
#include <utility>

std::shared_ptr<OVRadioItemCollection> OVRadioItemCollection::initWithName(std::shared_ptr<OVDataStoreItem> radios,
                                                                           std::string itemName,
                                                                           OVRadioDataStoreItemType collectionType) {
    return std::make_shared<OVRadioItemCollection>(std::move(radios), std::move(itemName), collectionType);
}

OVRadioItemCollection::OVRadioItemCollection(std::shared_ptr<OVDataStoreItem> radios, std::string itemName,
                                             OVRadioDataStoreItemType collectionType)
    : radios_(std::move(radios)), itemName_(std::move(itemName)), collectionType_(collectionType) {}

// The pointer is borrowed from `radios_` and lasts only as long as that record does. With no
// record both casts give null, so the result is null too.
RadiolinePaginatingObject* OVRadioItemCollection::page() const {
    // Only countries and stations page; a Collections record and podcast pages do not.
    if (auto* countries = dynamic_cast<RadiolineCountries*>(radios_.get())) {
        return countries;
    }
    if (auto* stations = dynamic_cast<Radios*>(radios_.get())) {
        return stations;
    }
    return nullptr;
}

std::optional<OVRadioItemCollection::Items> OVRadioItemCollection::addItems() const {
    if (auto* collections = dynamic_cast<Collections*>(radios_.get())) {
        return Items(collections->collections().begin(), collections->collections().end());
    }
    if (RadiolinePaginatingObject* records = page()) {
        // The argument is the index of the first entry wanted, so 0 gives the whole record.
        return records->dataStoreItems(0);
    }
    return std::nullopt;
}

bool OVRadioItemCollection::hasMorePages() const {
    RadiolinePaginatingObject* records = page();
    return records && records->page() < records->totalPages();
}

std::shared_ptr<OVRadioRequest> OVRadioItemCollection::loadNextPage(NextPageCompletion completion) {
    RadiolinePaginatingObject* records = page();
    if (!records) {
        completion({}, nullptr);
        return nullptr;
    }
    // The missing holder sets this answer apart from the one for "no next page", which does pass a
    // holder.
    if (records->loadingInProgress()) {
        completion({}, nullptr);
        return nullptr;
    }
    auto holder = std::make_shared<OVRadioRequest>();
    std::optional<RadiolineRequests> request;
    const uint16_t nextPage = static_cast<uint16_t>(records->page() + 1);
    // A stations record without a request type leaves `request` empty even below its last page,
    // and is then answered like a list that has ended.
    if (records->page() < records->totalPages()) {
        if (dynamic_cast<RadiolineCountries*>(records)) {
            request = RadiolineRequests::countries(nextPage, kCountriesPageSize);
        } else if (auto* stations = dynamic_cast<Radios*>(records); stations && stations->radiosRequestType()) {
            request = RadiolineRequests::radiosWith(*stations->radiosRequestType(), nextPage, stations->pageSize());
        }
    }
    if (!request) {
        completion({}, holder);
        holder->request = std::make_shared<OVRequest>(nullptr);
        return holder;
    }

    // The answer holds the record and this collection weakly: a list nobody shows any more takes no page.
    std::shared_ptr<RadiolineObject> owner = std::dynamic_pointer_cast<RadiolineObject>(radios_);
    std::weak_ptr<RadiolineObject> weakRecord = owner;
    std::weak_ptr<OVDataStoreItem> weakSelf = weak_from_this();
    // Marked before the request goes out, so that a second call made meanwhile is turned away
    // above.
    records->setLoadingInProgress(true);
    RadiolineRequestHandle handle =
        request->performRequest([weakRecord, weakSelf, holder, completion = std::move(completion)](
                                    std::shared_ptr<RadiolineObject> answer, std::optional<fnd::Error>) {
            std::shared_ptr<RadiolineObject> record = weakRecord.lock();
            auto* grown = dynamic_cast<RadiolinePaginatingObject*>(record.get());
            // The record is gone, so there is nothing to grow and the completion is not called.
            if (!grown) {
                return;
            }
            // Remembers where the new entries will begin: with 100 entries held and 40 fetched,
            // `before` is 100, `after` is 140, and entries 100 to 139 are reported.
            const size_t before = grown->objectCount();
            size_t after = before;
            // The page number moves only after an answer of exactly the same type was appended.
            // After a failure it stays put, so the next call asks for the same page again.
            if (auto* fetched = dynamic_cast<RadiolinePaginatingObject*>(answer.get());
                fetched && typeid(*fetched) == typeid(*grown) && grown->appendObjects(*fetched)) {
                grown->setPage(fetched->page());
                after = grown->objectCount();
            }
            // Over before the caller hears of it, so that the caller may ask for the next page at once.
            grown->setLoadingInProgress(false);
            // The record can outlive this collection through another holder; it has then grown,
            // but this completion is dropped.
            if (auto self = std::static_pointer_cast<OVRadioItemCollection>(weakSelf.lock())) {
                Items added;
                if (self->page() == grown && after > before) {
                    added = grown->dataStoreItems(before);
                }
                // A failed load arrives here too, with an empty list.
                completion(std::move(added), holder);
            }
        });
    if (!handle) {
        // Nothing went out; a refused request still answers through the completion above.
        records->setLoadingInProgress(false);
    }
    owner->currentRequest = handle;
    holder->request = std::make_shared<OVRequest>(handle);
    return holder;
}
