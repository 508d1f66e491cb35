#pragma once

#include "platform/audio/units/ComponentDescription.h"
#include "platform/audio/units/Status.h"

#include <string>

// The product's own units, which live as plug-in libraries in the built-in plug-ins folder
// (fnd::Bundle::main()->builtInPlugInsPath()) and nowhere else: the volume boost and the phase inverter. They are
// registered in the component catalogue by their factories' names, so that chains instantiate them by description
// like any platform unit. The program's start-up registers them once, and so do the tests (plugins/ builds the
// modules before this folder's tests); an effect whose unit is missing loads without a node.
class OrvoAudioPlugIns {
public:
    static constexpr const char* kGainLiftLibrary = "GainLift.so";
    static constexpr const char* kGainLiftFactory = "GainLiftFactory";
    static constexpr const char* kPolarityFlipLibrary = "PolarityFlip.so";
    static constexpr const char* kPolarityFlipFactory = "PolarityFlipFactory";
    static constexpr uint32_t kVersion = 0x10000;

    // Registers both units once per process; later calls answer the first call's result (the first failure, or 0).
    static au::OSStatus registerBuiltInUnits();

    // Loads one library of a folder by its plain name and registers its factory under the description.
    static au::OSStatus registerUnit(const std::string& folder, const std::string& library, const std::string& factory,
                                     const au::ComponentDescription& description, const std::string& name);
};
