#pragma once

#include "app/browser/OVLibraryRootItem.h"
#include "app/browser/OVRadioLibraryRootItemType.h"

#include <memory>
#include <optional>
#include <string>

// A fixed entry of the radio section: the title, the entries of the resources list, or the sign-in entry.
class OVRadioLibraryRootItem : public OVLibraryRootItem {
public:
    // The identifier of the entry that stands for signing in.
    static constexpr const char* kLoginIdentifier = "Login";

    OVRadioLibraryRootItem() = default;

    const std::optional<OVRadioLibraryRootItemType>& type() const { return type_; }
    void setType(std::optional<OVRadioLibraryRootItemType> type) { type_ = type; }
    const std::optional<OVRadioLibraryRootItemType>& parentType() const { return parentType_; }
    void setParentType(std::optional<OVRadioLibraryRootItemType> type) { parentType_ = type; }

    bool isLoginEntry() const { return itemIdentifier() == kLoginIdentifier; }

private:
    std::optional<OVRadioLibraryRootItemType> type_;
    std::optional<OVRadioLibraryRootItemType> parentType_;
};
