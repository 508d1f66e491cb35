#include "app/remote/OVHotKeysDefaults.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"

#include <charconv>

namespace {

fnd::Value emptyList() {
    return fnd::Value{{OVHotKeysDefaults::kHotKeyListKey, fnd::Value::array()}};
}

} // namespace

OVHotKeysDefaults* OVHotKeysDefaults::sharedHotkeyDefaults() {
    static OVHotKeysDefaults defaults;
    return &defaults;
}

std::optional<int64_t> OVHotKeysDefaults::integerValue(const fnd::Value& value) {
    if (value.isInteger()) {
        return value.intValue();
    }
    const std::string* text = value.asString();
    if (!text || text->empty()) {
        return std::nullopt;
    }
    int64_t number = 0;
    const char* end = text->data() + text->size();
    const auto [rest, error] = std::from_chars(text->data(), end, number);
    return error == std::errc() && rest == end ? std::optional<int64_t>(number) : std::nullopt;
}

fnd::Value OVHotKeysDefaults::defaultHotKeysListFrom(const fnd::Bundle& bundle) {
    std::optional<std::string> path = bundle.pathForResource(kDefaultListResource, "plist", "data");
    if (!path) {
        path = bundle.pathForResource(kDefaultListResource, "plist");
    }
    if (!path) {
        return emptyList();
    }
    const fnd::Expected<fnd::Value> file = fnd::PropertyList::readFile(*path);
    const fnd::Array* entries = file && file->isDictionary() ? (*file)[kHotKeyListKey].asArray() : nullptr;
    if (!entries) {
        return emptyList();
    }
    fnd::Array list;
    for (const fnd::Value& entry : *entries) {
        fnd::Value normalised{{kKeyKey, integerValue(entry[kKeyKey]).value_or(-1)},
                              {kModifierKey, integerValue(entry[kModifierKey]).value_or(0)},
                              {kShortCutStringKey, entry[kShortCutStringKey]},
                              {kTagKey, entry[kTagKey]}};
        list.push_back(std::move(normalised));
    }
    fnd::Value result{{kHotKeyListKey, std::move(list)}};
    if (const fnd::Value* version = file->find(kHotKeyVersionKey)) {
        result.set(kHotKeyVersionKey, *version);
    }
    return result;
}

fnd::Value OVHotKeysDefaults::fillDefaultHotKeysAndReturnDictionary() const {
    const std::shared_ptr<const fnd::Bundle> bundle = fnd::Bundle::main();
    return bundle ? defaultHotKeysListFrom(*bundle) : emptyList();
}

std::optional<std::string> OVHotKeysDefaults::shortCutStringAtIndex(size_t position) const {
    const fnd::Value list = defaultHotKeysList();
    const fnd::Array* entries = list[kHotKeyListKey].asArray();
    if (!entries || position >= entries->size()) {
        return std::nullopt;
    }
    const std::string* text = (*entries)[position][kShortCutStringKey].asString();
    return text ? std::optional<std::string>(*text) : std::nullopt;
}
