#pragma once

#include <memory>

class OVBrowserSourceColumn;

// What a browser reads of its controller (held weakly): the shared source column and whether every source has
// loaded. Main thread only.
class OVMusicBrowserDelegate {
public:
    virtual ~OVMusicBrowserDelegate() = default;

    virtual std::shared_ptr<OVBrowserSourceColumn> rootColumn() const { return nullptr; }
    virtual bool isBrowserLoaded() const { return false; }
};
