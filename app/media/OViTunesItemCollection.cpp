/*
 * Holds a named list of items under an identifier made for this one object, and searches the items
 * by name. A search folds the text and looks for it in names folded once and kept, so repeated
 * searches skip that work. The list may be absent, and single entries may be null; lookups and
 * searches pass over both.
 */
#include "app/media/OViTunesItemCollection.h"

#include "platform/foundation/Process.h"
#include "platform/store/TextFold.h"

#include <atomic>
#include <cstdio>
#include <random>

namespace {

// Unique in the process and unlike any earlier run's: a random prefix per run, then a counter.
std::string makeUniqueIdentifier() {
    // Two random draws fill the low and high halves; being static, the value is made once per run.
    static const uint64_t run = std::random_device{}() ^ (uint64_t{std::random_device{}()} << 32);
    static std::atomic<uint64_t> counter{0};
    char text[64];
    std::snprintf(text, sizeof text, "%d-%016llX-%llu", static_cast<int>(fnd::Process::currentProcessId()),
                  static_cast<unsigned long long>(run), static_cast<unsigned long long>(++counter));
    return text;
}

} // namespace

OViTunesItemCollection::OViTunesItemCollection(std::string collectionName, std::optional<Items> items)
    : itemCollection_(std::move(items)), uniqueIdentifier_(makeUniqueIdentifier()),
      collectionName_(std::move(collectionName)) {}

// Without a list the answer is an empty vector, not an empty optional. Null entries are skipped,
// so positions here may differ from those in the list.
std::optional<std::vector<std::string>> OViTunesItemCollection::orderList() const {
    std::vector<std::string> identifiers;
    if (itemCollection_) {
        identifiers.reserve(itemCollection_->size());
        for (const auto& item : *itemCollection_) {
            if (item) {
                identifiers.push_back(item->identifier());
            }
        }
    }
    return identifiers;
}

std::shared_ptr<OVDataStoreItem> OViTunesItemCollection::itemWithIdentifier(const std::string& identifier) const {
    if (!itemCollection_) {
        return nullptr;
    }
    for (const auto& item : *itemCollection_) {
        if (item && item->identifier() == identifier) {
            return item;
        }
    }
    return nullptr;
}

// Threads that arrive during the first call wait for it to finish. Names are not folded again
// afterwards.
const std::vector<std::string>& OViTunesItemCollection::foldedNames() const {
    std::call_once(foldedNamesMade_, [this] {
        if (!itemCollection_) {
            return;
        }
        foldedNames_.reserve(itemCollection_->size());
        for (const auto& item : *itemCollection_) {
            // A null item still gets an entry, because the search uses one index for both lists.
            foldedNames_.push_back(item ? store::TextFold::fold(item->name(), store::TextFold::CaseInsensitive)
                                        : std::string());
        }
    });
    return foldedNames_;
}

void OViTunesItemCollection::filterItems(const std::string& text, const std::function<void(Items)>& completion) const {
    // Unicode case folding, the same for every user whatever their language.
    const std::string needle = store::TextFold::fold(text, store::TextFold::CaseInsensitive);
    Items found;
    // An empty text is contained in no name, as the platform's search has it.
    if (itemCollection_ && !needle.empty()) {
        const std::vector<std::string>& names = foldedNames();
        for (size_t index = 0; index < names.size(); ++index) {
            if ((*itemCollection_)[index] && names[index].find(needle) != std::string::npos) {
                found.push_back((*itemCollection_)[index]);
            }
        }
    }
    // Called before the function returns, even when nothing was found, so callers may capture
    // locals by reference.
    completion(std::move(found));
}

// Two collections of the same songs are unequal, as each has its own identifier.
bool OViTunesItemCollection::isEqual(const std::shared_ptr<OVDataStoreItem>& other) const {
    return other && other->identifier() == uniqueIdentifier();
}
