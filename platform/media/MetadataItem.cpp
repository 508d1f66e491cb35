/*
 * Filters a tag list by exact, case-sensitive common key, copying the matches; an empty key
 * selects the tags that have no common meaning.
 */
#include "platform/media/MetadataItem.h"

namespace media {

std::vector<MetadataItem> MetadataItem::itemsWithCommonKey(const std::vector<MetadataItem>& items,
                                                           const std::string& commonKey) {
    std::vector<MetadataItem> found;
    for (const MetadataItem& item : items) {
        if (item.commonKey == commonKey) {
            found.push_back(item);
        }
    }
    return found;
}

} // namespace media
