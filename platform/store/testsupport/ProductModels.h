#pragma once

#include "platform/store/ManagedObjectModel.h"

#include <memory>

namespace store::test {

// The models of the program's settings and music stores, with their entity, attribute and relationship names, for
// tests of the store layer. The program declares its own copies where it opens those stores.
class ProductModels {
public:
    static constexpr const char* kDictionaryTransformer = "OVDictionaryTransformer";

    // "OVProfile", "OVSettings" and "OVPresets" of the settings store.
    static std::shared_ptr<ManagedObjectModel> settings();
    // "OVMedia", "OVMediaCollection" and "OVPlayDate" of the music store.
    static std::shared_ptr<ManagedObjectModel> media();
    // Registers "OVDictionaryTransformer" as a plain binary property-list codec.
    static void registerDictionaryTransformer();
};

} // namespace store::test
