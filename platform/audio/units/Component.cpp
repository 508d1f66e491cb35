/*
 * Keeps the process-wide list of unit classes and makes instances from it. Registration appends an
 * entry under the registry's mutex, lookups walk the entries in registration order, and
 * instantiation calls the stored factory after the lock is released. Unregistering only clears a
 * flag, so component pointers, and the position they mark for findNext, stay good.
 */
#include "platform/audio/units/Component.h"

#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/BuiltinUnits.h"
#include "platform/foundation/Log.h"

#include <deque>
#include <dlfcn.h>
#include <mutex>

namespace au {

namespace {

struct Entry {
    std::unique_ptr<Component> component;
    bool registered = true;
};

struct Registry {
    std::mutex mutex;
    std::deque<Entry> entries; // a deque keeps components where they are as it grows
};

Registry& registry() {
    // Built on the first call, so code that registers from a static initializer elsewhere finds it
    // constructed.
    static Registry r;
    return r;
}

} // namespace

Component::Component(ComponentDescription description, std::string name, uint32_t version, Factory factory)
    : description_(description), name_(std::move(name)), version_(version), factory_(std::move(factory)) {}

const Component* Component::registerClass(const ComponentDescription& description, std::string name, uint32_t version,
                                          Factory factory) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.entries.push_back({std::make_unique<Component>(description, std::move(name), version, std::move(factory)), true});
    return r.entries.back().component.get();
}

OSStatus Component::registerFromLibrary(const std::string& libraryPath, const std::string& factorySymbol,
                                        const ComponentDescription& description, std::string name, uint32_t version,
                                        const Component** outComponent) {
    // The library stays loaded for the life of the process: its units' code must outlive every instance.
    void* handle = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        fnd::Log::error("au", std::string("cannot load unit library: ") + dlerror());
        return kErrComponentNotPermitted;
    }
    // The cast is unchecked: the exported symbol must have exactly the PluginFactoryFunction
    // signature.
    auto function = reinterpret_cast<PluginFactoryFunction>(dlsym(handle, factorySymbol.c_str()));
    if (!function) {
        fnd::Log::error("au", "unit library " + libraryPath + " has no factory " + factorySymbol);
        return kErrComponentNotPermitted;
    }
    const Component* component =
        registerClass(description, std::move(name), version, [function](const ComponentDescription& d) {
            // A unit the factory has set is dropped when it also returns an error, so instantiate
            // sees null and reports kErrFailedInitialization.
            std::unique_ptr<AudioUnit> unit;
            return function(&d, &unit) == kNoErr ? std::move(unit) : nullptr;
        });
    if (outComponent) {
        *outComponent = component;
    }
    return kNoErr;
}

void Component::unregisterClass(const Component* component) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (Entry& e : r.entries) {
        if (e.component.get() == component) {
            e.registered = false;
        }
    }
}

const Component* Component::findNext(const Component* after, const ComponentDescription& query) {
    // Must come before the lock: its first run calls registerClass, which takes the same
    // non-recursive mutex. Classes registered before the first lookup therefore precede the
    // built-in ones.
    registerBuiltinUnits();
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // With a null start every entry is a candidate; otherwise entries are skipped up to and
    // including `after`, even if it has since been unregistered. A pointer not in the list yields
    // null.
    bool passed = after == nullptr;
    for (const Entry& e : r.entries) {
        if (!passed) {
            passed = e.component.get() == after;
            continue;
        }
        if (e.registered && e.component->description_.matches(query)) {
            return e.component.get();
        }
    }
    return nullptr;
}

uint32_t Component::count(const ComponentDescription& query) {
    uint32_t n = 0;
    for (const Component* c = findNext(nullptr, query); c; c = findNext(c, query)) {
        ++n;
    }
    return n;
}

OSStatus Component::instantiate(const ComponentDescription& query, std::unique_ptr<AudioUnit>& outUnit) {
    const Component* component = findNext(nullptr, query);
    if (!component) {
        // Clears the caller's pointer, so a failed lookup does not leave an earlier unit in it.
        outUnit.reset();
        return kErrBadComponentType;
    }
    return component->instantiate(outUnit);
}

OSStatus Component::instantiate(std::unique_ptr<AudioUnit>& outUnit) const {
    outUnit = factory_ ? factory_(description_) : nullptr;
    return outUnit ? kNoErr : kErrFailedInitialization;
}

} // namespace au
