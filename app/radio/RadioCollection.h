#pragma once

#include "app/media/OVDataStoreItem.h"
#include "app/radio/RadiolineObject.h"
#include "platform/foundation/Error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace fnd {
class Value;
}
namespace net {
class HttpTask;
}
class Radios;
struct RadioCollectionLoadContext;

// An entry of the catalogue's collections: it lists either stations or further collections. A permalink that
// begins with "file" names a list among the program's resources instead of the service. Main thread only.
class RadioCollection : public RadiolineObject, public OVDataStoreItem {
public:
    using RadiosCompletion = std::function<void(std::shared_ptr<Radios>, std::optional<fnd::Error>)>;

    explicit RadioCollection(const fnd::Value& json);
    static std::shared_ptr<RadioCollection> make(const fnd::Value& json);

    const std::string& type() const { return type_; }
    const std::string& permalink() const { return permalink_; }
    const std::string& collectionName() const { return name_; }
    uint16_t childCount() const { return childCount_; }
    uint16_t productCount() const { return productCount_; }
    // Empty: the stations are listed by the permalink; else they are a search tagged with the permalink.
    const std::string& searchName() const { return searchName_; }
    const std::string& logo() const { return logo_; }

    std::string identifier() const override { return permalink_; }
    std::string name() const override { return name_; }
    bool isCollection() const override { return true; }

    // The first 30 stations of the collection, stamped for paging; the handle becomes the current request and is
    // the caller's load token (none when nothing was sent).
    virtual std::shared_ptr<net::HttpTask> fetchRadios(RadiosCompletion completion);
    // The collection's sub-collections, from the service or, for a "file" permalink, from the resources (handed to
    // the context's receiver before returning, no handle).
    std::shared_ptr<net::HttpTask> loadContent(const RadioCollectionLoadContext& context);

private:
    std::string type_;
    std::string permalink_;
    std::string name_;
    uint16_t childCount_ = 0;
    uint16_t productCount_ = 0;
    std::string searchName_;
    std::string logo_;
};
