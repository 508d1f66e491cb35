#pragma once

#include "app/radio/RadiolineObject.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fnd {
class Value;
}
class OVDataStoreItem;

// One page of a catalogue list, as the service numbers it (from 0). The element list lives in the typed page
// (`RadiolinePage`); this base is what paging needs without knowing the element class. Main thread only.
class RadiolinePaginatingObject : public RadiolineObject {
public:
    // Reads the page fields under "body"; the typed page reads "body" / "content".
    explicit RadiolinePaginatingObject(const fnd::Value& json);

    uint16_t page() const { return page_; }
    void setPage(uint16_t page) { page_ = page; }
    uint16_t totalPages() const { return totalPages_; }
    uint32_t totalResults() const { return totalResults_; }
    const std::string& permalink() const { return permalink_; }
    // True while the item collection that wraps this page has the next page out.
    bool loadingInProgress() const { return loadingInProgress_; }
    void setLoadingInProgress(bool loading) { loadingInProgress_ = loading; }

    virtual size_t objectCount() const = 0;
    // The entries from `begin` to the end, as list items; empty for pages whose entries are not list items.
    virtual std::vector<std::shared_ptr<OVDataStoreItem>> dataStoreItems(size_t begin) const = 0;
    // Appends the entries of `other` when it is a page of the same class; false (and nothing changes) otherwise.
    virtual bool appendObjects(const RadiolinePaginatingObject& other) = 0;

private:
    uint16_t page_ = 0;
    uint16_t totalPages_ = 0;
    uint32_t totalResults_ = 0;
    std::string permalink_;
    bool loadingInProgress_ = false;
};
