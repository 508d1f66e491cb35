#include "app/radio/Collections.h"

#include "app/radio/RadiolineJson.h"

#include <algorithm>

namespace {

// ASCII case folding only: a locale's rules must not reorder the list from one user to the next.
char foldedCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool nameOrdersBefore(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(foldedCase(x)) < static_cast<unsigned char>(foldedCase(y));
    });
}

} // namespace

Collections::Collections(const fnd::Value& json) {
    if (const fnd::Array* content = RadiolineJson::body(json)["content"].asArray()) {
        collections_.reserve(content->size());
        for (const fnd::Value& element : *content) {
            collections_.push_back(RadioCollection::make(element));
        }
    }
    std::stable_sort(collections_.begin(), collections_.end(),
                     [](const auto& a, const auto& b) { return nameOrdersBefore(a->name(), b->name()); });
}

std::shared_ptr<Collections> Collections::make(const fnd::Value& json) {
    return std::make_shared<Collections>(json);
}
