#pragma once

#include "app/media/OVDataStoreItem.h"
#include "platform/foundation/Error.h"

#include <memory>
#include <optional>
#include <vector>

class OVRadioItemCollection;

// What a radio load reports to: the radio library view model, which lives above this folder. Held weakly by whoever
// reports. finishLoad has the library view model's own signature so that one override serves both.
class OVRadioLoadReceiver {
public:
    virtual ~OVRadioLoadReceiver() = default;

    // The end of loading the children of `parent`: an error, the items, or neither.
    virtual void finishLoad(std::optional<std::vector<std::shared_ptr<OVDataStoreItem>>> items,
                            const std::shared_ptr<OVDataStoreItem>& parent, std::optional<fnd::Error> error) = 0;
    // The list the receiver pages through next; null clears it.
    virtual void setActiveCollection(std::shared_ptr<OVRadioItemCollection> collection) = 0;
};
