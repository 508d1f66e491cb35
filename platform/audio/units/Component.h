#pragma once

#include "platform/audio/units/ComponentDescription.h"
#include "platform/audio/units/Status.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace au {

class AudioUnit;

// The signature of the factory function that a unit plug-in library exports with C linkage, e.g.
//   extern "C" au::OSStatus GainLiftFactory(const au::ComponentDescription*, std::unique_ptr<au::AudioUnit>*);
// It makes a new instance for the description it was registered under. Plug-ins are built with this same
// toolchain and against this same header.
using PluginFactoryFunction = OSStatus (*)(const ComponentDescription* description,
                                           std::unique_ptr<AudioUnit>* outUnit);

// A unit class in the process-wide catalogue: a description, a name, a version and a factory. The plain units of
// this layer are in the catalogue from the start; other layers (built-in processing units, device-bound outputs,
// the file player) and the product's own units register theirs with registerClass() before they are looked up.
// Components are never destroyed, so pointers to them stay valid; all calls are thread-safe.
class Component {
public:
    using Factory = std::function<std::unique_ptr<AudioUnit>(const ComponentDescription& description)>;

    // Registers a unit class; a later registration under the same description is found after earlier ones.
    static const Component* registerClass(const ComponentDescription& description, std::string name, uint32_t version,
                                          Factory factory);
    // Loads a plug-in library (dlopen, kept loaded for the process's life), looks up its factory symbol and
    // registers it. kErrComponentNotPermitted when the library or the symbol is missing.
    static OSStatus registerFromLibrary(const std::string& libraryPath, const std::string& factorySymbol,
                                        const ComponentDescription& description, std::string name, uint32_t version,
                                        const Component** outComponent = nullptr);
    // Takes a component out of the catalogue (it stays valid for holders of its pointer).
    static void unregisterClass(const Component* component);

    // The next registered component after `after` (the first when null) that matches the query, or null.
    static const Component* findNext(const Component* after, const ComponentDescription& query);
    static uint32_t count(const ComponentDescription& query);
    // Instantiates the first component that matches; kErrBadComponentType when none does.
    static OSStatus instantiate(const ComponentDescription& query, std::unique_ptr<AudioUnit>& outUnit);

    // A new, uninitialized instance; kErrFailedInitialization when the factory yields nothing.
    OSStatus instantiate(std::unique_ptr<AudioUnit>& outUnit) const;

    const ComponentDescription& description() const { return description_; }
    const std::string& name() const { return name_; }
    uint32_t version() const { return version_; }

    Component(ComponentDescription description, std::string name, uint32_t version, Factory factory);

private:
    ComponentDescription description_;
    std::string name_;
    uint32_t version_;
    Factory factory_;
};

} // namespace au
