/*
 * Keeps two lists of search texts in the user defaults, one for general and one for radio
 * searches, newest first. Both go through the same two helpers and differ only in the key, and
 * each call reads the stored list afresh.
 */
#include "app/media/OVRecentSearchHolder.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"

#include <algorithm>

std::optional<std::vector<std::string>> OVRecentSearchHolder::recentSearches() const {
    return searches(kRecentListKey);
}

std::optional<std::vector<std::string>> OVRecentSearchHolder::recentRadioSearches() const {
    return searches(kRadioRecentListKey);
}

void OVRecentSearchHolder::addSearch(const std::string& text) {
    add(kRecentListKey, text);
}

void OVRecentSearchHolder::addRadioSearch(const std::string& text) {
    add(kRadioRecentListKey, text);
}

// All or nothing: a missing list, or a single entry that is not a string, gives none, while a
// stored empty array gives an empty list.
std::optional<std::vector<std::string>> OVRecentSearchHolder::searches(const char* key) {
    const fnd::Value value = fnd::UserDefaults::standardUserDefaults()->object(key);
    const fnd::Array* list = value.asArray();
    if (!list) {
        return std::nullopt;
    }
    std::vector<std::string> texts;
    texts.reserve(list->size());
    for (const fnd::Value& entry : *list) {
        const std::string* text = entry.asString();
        if (!text) {
            return std::nullopt;
        }
        texts.push_back(*text);
    }
    return texts;
}

void OVRecentSearchHolder::add(const char* key, const std::string& text) {
    // A list that reads as none counts as empty here, so the write below replaces it.
    std::vector<std::string> texts = searches(key).value_or(std::vector<std::string>{});
    // The comparison is exact, and a repeated text keeps its old place instead of moving to the
    // front.
    if (std::find(texts.begin(), texts.end(), text) != texts.end()) {
        return;
    }
    // Only a full list loses its oldest entry; a longer one kept from elsewhere is left as it is.
    if (texts.size() == kMaximumRecentSearches) {
        texts.pop_back();
    }
    texts.insert(texts.begin(), text);
    fnd::Array list;
    list.reserve(texts.size());
    for (const std::string& entry : texts) {
        list.emplace_back(entry);
    }
    fnd::UserDefaults::standardUserDefaults()->setArray(key, list);
}
