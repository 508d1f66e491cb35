/*
 * Keeps one value per type name in a dictionary owned by a single shared instance, so whatever one
 * caller stores another can fetch by the same name until it is replaced or removed.
 */
#include "app/core/OVPasteBoard.h"

OVPasteBoard& OVPasteBoard::generalPasteBoard() {
    static OVPasteBoard shared;
    return shared;
}

void OVPasteBoard::addPasteBoardData(const fnd::Value& object, std::string_view type) {
    if (object.isNull()) {
        removePasteboardData(type);
        return;
    }
    // A second value under the same type replaces the first.
    pasteBoardData_.insert_or_assign(std::string(type), object);
}

fnd::Value OVPasteBoard::pasteBoardDataOfType(std::string_view type) const {
    const auto found = pasteBoardData_.find(type);
    return found == pasteBoardData_.end() ? fnd::Value() : found->second;
}

void OVPasteBoard::removePasteboardData(std::string_view type) {
    if (const auto found = pasteBoardData_.find(type); found != pasteBoardData_.end()) {
        pasteBoardData_.erase(found);
    }
}
