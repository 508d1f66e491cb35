#pragma once

#include "app/mainwindow/OVMainPanels.h"

#include <memory>
#include <optional>

// The library browser's place until the browser subsystem registers "OVMusicBrowserController": a named panel that
// remembers the selection it was given.
class OVBrowserStandIn : public OVBrowserPanel {
public:
    OVBrowserStandIn();

    std::shared_ptr<ui::View> browserContainerView() override { return view_; }
    void loadBrowsers(const std::optional<OVMediaItemRef>& item) override { loadedItem_ = item; }
    void layoutBrowserView(double height) override;
    void selectSource(const fnd::Dictionary& selection, const std::optional<OVMediaItemRef>& item) override {
        selection_ = selection;
        loadedItem_ = item;
    }

    const fnd::Dictionary& selection() const { return selection_; }
    const std::optional<OVMediaItemRef>& loadedItem() const { return loadedItem_; }

private:
    std::shared_ptr<ui::View> view_;
    fnd::Dictionary selection_;
    std::optional<OVMediaItemRef> loadedItem_;
};
