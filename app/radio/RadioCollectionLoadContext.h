#pragma once

#include "app/media/OVDataStoreItem.h"
#include "app/radio/OVRadioLoadReceiver.h"
#include "app/radio/OVRadioRequest.h"
#include "platform/foundation/Error.h"

#include <functional>
#include <memory>
#include <optional>

class Collections;

// What the store coordinator hands a collection whose content is a list of collections: where a network answer
// goes, and, for a collection read from the program's resources, whom to tell directly.
struct RadioCollectionLoadContext {
    // This fetch's load holder; null for a collection read from the resources.
    std::shared_ptr<OVRadioRequest> holder;
    // The load the caller waits for now (read when the answer is ready); empty function or null: none.
    std::function<std::shared_ptr<OVRadioRequest>()> pendingHolder;
    // Clears the coordinator's collection being fetched; holds the coordinator weakly.
    std::function<void()> clearRadioCollections;
    std::weak_ptr<OVRadioLoadReceiver> receiver;
    std::shared_ptr<OVDataStoreItem> parent;
    // The answer from the network (main thread).
    std::function<void(std::shared_ptr<Collections>, std::optional<fnd::Error>)> networkCompletion;
};
