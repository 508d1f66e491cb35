/*
 * Keeps one process-wide, mutex-guarded table of value transformers by name.
 */
#include "platform/store/ValueTransformer.h"

#include <map>
#include <mutex>
#include <utility>

namespace store {

namespace {

struct Registry {
    std::mutex mutex;
    // std::less<> lets find take a string_view without building a string.
    std::map<std::string, std::shared_ptr<const ValueTransformer>, std::less<>> transformers;
};

Registry& registry() {
    // Built on first use, so it is ready even for registrations made during static initialisation.
    static Registry instance;
    return instance;
}

} // namespace

ValueTransformer::ValueTransformer(Forward forward, Reverse reverse)
    : forward_(std::move(forward)), reverse_(std::move(reverse)) {}

void ValueTransformer::setValueTransformer(std::shared_ptr<const ValueTransformer> transformer, std::string name) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (transformer) {
        r.transformers[std::move(name)] = std::move(transformer);
    } else {
        r.transformers.erase(name);
    }
}

std::shared_ptr<const ValueTransformer> ValueTransformer::valueTransformerForName(std::string_view name) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.transformers.find(name);
    // The shared pointer keeps the transformer alive for the caller even if its name is replaced
    // or removed later.
    return it == r.transformers.end() ? nullptr : it->second;
}

} // namespace store
