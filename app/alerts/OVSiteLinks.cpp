/*
 * Looks up addresses by key in a dictionary, taken from the override when one is set and otherwise
 * asked of the data store again for each lookup.
 */
#include "app/alerts/OVSiteLinks.h"

#include "app/core/OVDataStore.h"

#include "platform/foundation/Url.h"

#include <utility>

namespace {

std::optional<fnd::Value>& tableOverride() {
    static std::optional<fnd::Value> table;
    return table;
}

fnd::Value table() {
    // This tests that an override is present, not that it has entries, so an empty test table
    // still hides the shipped one.
    if (tableOverride()) {
        return *tableOverride();
    }
    return OVDataStore().siteLinkDictionary();
}

} // namespace

std::string OVSiteLinks::link(std::string_view key) {
    const fnd::Value links = table();
    if (const fnd::Value* value = links.find(key)) {
        if (const std::string* text = value->asString()) {
            return *text;
        }
    }
    return {};
}

std::string OVSiteLinks::origin(std::string_view key) {
    const auto url = fnd::Url::parse(link(key));
    if (!url || (url->scheme() != "https" && url->scheme() != "http")) {
        return {};
    }
    const auto host = url->host();
    if (!host || host->empty()) {
        return {};
    }
    return url->scheme() + "://" + *host;
}

void OVSiteLinks::setTable(std::optional<fnd::Value> table) {
    tableOverride() = std::move(table);
}
