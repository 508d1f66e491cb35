#pragma once

#include "app/browser/OVMusicLocalLibraryAction.h"

#include <memory>

// What the local library's header cell reaches through its section: the local browser's editing requests.
class OVCustomPlayListDelegate {
public:
    virtual ~OVCustomPlayListDelegate() = default;

    virtual std::shared_ptr<OVMusicLocalLibraryAction> libraryActionDelegate() const = 0;
};
