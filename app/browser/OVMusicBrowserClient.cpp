/*
 * Each call makes a fresh, empty view, so a caller without a host still gets a view.
 */
#include "app/browser/OVMusicBrowserClient.h"

#include "platform/ui/View.h"

std::shared_ptr<ui::View> OVMusicBrowserClient::browserView() { return std::make_shared<ui::View>(); }

std::shared_ptr<ui::View> OVMusicBrowserClient::rootContainerView() { return std::make_shared<ui::View>(); }
