#pragma once

#include "app/media/OVDataStoreItem.h"
#include "app/media/OVMusicDataStoreType.h"
#include "app/radio/OVRadioDataStoreItemType.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVRadioRequest;
class RadiolinePaginatingObject;

// One radio list as the browser shows it: a page record of the service (countries, stations or collections) with a
// name and a kind. The record is shared, not copied: a next page is appended to the record itself, so every holder
// of the list sees it grow. Main thread only.
class OVRadioItemCollection : public OVDataStoreItem {
public:
    using Items = std::vector<std::shared_ptr<OVDataStoreItem>>;
    // The entries the fetched page added (possibly none) and the fetch's load holder.
    using NextPageCompletion = std::function<void(Items, std::shared_ptr<OVRadioRequest>)>;

    // A countries page asks for its next pages this many at a time.
    static constexpr uint16_t kCountriesPageSize = 100;

    // `radios`: a RadiolineCountries or Radios page, a Collections record, or none.
    static std::shared_ptr<OVRadioItemCollection> initWithName(std::shared_ptr<OVDataStoreItem> radios,
                                                               std::string itemName,
                                                               OVRadioDataStoreItemType collectionType);

    OVRadioItemCollection(std::shared_ptr<OVDataStoreItem> radios, std::string itemName,
                          OVRadioDataStoreItemType collectionType);

    const std::shared_ptr<OVDataStoreItem>& radios() const { return radios_; }
    const std::string& itemName() const { return itemName_; }
    OVMusicDataStoreType mediaSource() const { return OVMusicDataStoreType::OVMusicDataStoreTypeRadio; }
    OVRadioDataStoreItemType collectionType() const { return collectionType_; }

    std::string identifier() const override { return identifier_; }
    std::string name() const override { return itemName_; }
    bool isCollection() const override { return true; }

    // The record's entries as list items, in record order; none for no record or a record of another kind.
    std::optional<Items> addItems() const;
    // A countries or stations page whose page is below its total.
    bool hasMorePages() const;
    // Fetches the page after the record's into the record. Answers at once with no entries when there is no next
    // page; with no entries and no holder (and sends nothing) while the record's next page is still out, so a
    // fast scroll cannot append one page twice.
    std::shared_ptr<OVRadioRequest> loadNextPage(NextPageCompletion completion);

private:
    RadiolinePaginatingObject* page() const;

    std::shared_ptr<OVDataStoreItem> radios_;
    std::string identifier_;
    std::string itemName_;
    OVRadioDataStoreItemType collectionType_ = OVRadioDataStoreItemType::OVRadioDataStoreItemTypeStation;
};
