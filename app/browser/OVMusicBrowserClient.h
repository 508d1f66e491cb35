#pragma once

#include <cstdint>
#include <memory>

namespace ui {
class View;
}

class OVMusicBrowser;
class OVMusicLibraryColumn;

// What a browser asks of the one that hosts it (the browser controller); the browser holds it weakly. The defaults
// are those of a browser without a host: nothing happens and the views are new empty ones. Main thread only.
class OVMusicBrowserClient {
public:
    virtual ~OVMusicBrowserClient() = default;

    // 1. The browser's root column is made and sits first in its columns: it joins the source column.
    virtual void rootColumnDidLoad(const std::shared_ptr<OVMusicLibraryColumn>& /*column*/, OVMusicBrowser& /*browser*/) {
    }
    // 2. The browser's root rows have arrived.
    virtual void rootDataDidLoad(OVMusicBrowser& /*browser*/) {}
    // 3. The view the contents columns are laid into.
    virtual std::shared_ptr<ui::View> browserView();
    // 4. The view the source column sits in; its width and its window's size the last column.
    virtual std::shared_ptr<ui::View> rootContainerView();
    // 5, 6. Rows came into or went out of the column's section of the shared source outline.
    virtual void didInsertRows(int64_t /*count*/, OVMusicLibraryColumn& /*column*/) {}
    virtual void didRemoveRows(int64_t /*count*/, OVMusicLibraryColumn& /*column*/) {}
};
