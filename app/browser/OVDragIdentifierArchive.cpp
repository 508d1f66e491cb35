#include "app/browser/OVDragIdentifierArchive.h"

#include "app/media/OVOrderList.h"

#include "platform/foundation/Value.h"

std::optional<fnd::Data> OVDragIdentifierArchive::write(const std::vector<std::string>& identifiers) {
    if (identifiers.size() > kMaximumEntries) {
        return std::nullopt;
    }
    std::optional<fnd::Data> data = OVOrderList::archive(identifiers);
    if (!data || data->size() > kMaximumBytes) {
        return std::nullopt;
    }
    return data;
}

// The order list's reader takes an archived array of strings and nothing else (its general path is the checked
// keyed-archive reader); the drag's own limits come first and last.
std::optional<std::vector<std::string>> OVDragIdentifierArchive::read(const fnd::Data& data) {
    if (data.empty() || data.size() > kMaximumBytes) {
        return std::nullopt;
    }
    std::optional<std::vector<std::string>> identifiers = OVOrderList::identifiers(fnd::Value(data));
    if (!identifiers || identifiers->size() > kMaximumEntries) {
        return std::nullopt;
    }
    return identifiers;
}
