#pragma once

#include "app/media/OVDataStoreItem.h"
#include "app/media/OVMusicDataStoreType.h"

#include <optional>
#include <string>

// A fixed entry at the root of a library source (the local library's Playlists section, the radio's sections). It
// travels through the view models and the browser like any other listed item, so it is a store item; its fields may
// each be missing, in which case the item answers an empty identifier or name.
class OVLibraryRootItem : public OVDataStoreItem {
public:
    OVLibraryRootItem() = default;

    const std::optional<OVMusicDataStoreType>& sourceType() const { return sourceType_; }
    void setSourceType(std::optional<OVMusicDataStoreType> type) { sourceType_ = type; }
    const std::optional<std::string>& itemName() const { return name_; }
    void setName(std::optional<std::string> name) { name_ = std::move(name); }
    const std::optional<std::string>& itemIdentifier() const { return identifier_; }
    void setIdentifier(std::optional<std::string> identifier) { identifier_ = std::move(identifier); }

    std::string identifier() const override;
    std::string name() const override;
    // A section of the source, not a list of songs.
    bool isCollection() const override { return false; }

private:
    std::optional<OVMusicDataStoreType> sourceType_;
    std::optional<std::string> name_;
    std::optional<std::string> identifier_;
};
