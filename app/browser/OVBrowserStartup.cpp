#include "app/browser/OVBrowserStartup.h"

#include "app/browser/OVBrowserSourceColumn.h"
#include "app/browser/OVLocalMusicBrowser.h"
#include "app/browser/OVMusicBrowserController.h"
#include "app/browser/OVMusicLibraryStatusViewHandler.h"

#include "platform/ui/ClassRegistry.h"

#include <memory>

void OVBrowserStartup::install() {
    OVMusicLibraryStatusViewHandler::registerNib();
    OVBrowserSourceColumn::registerNib();
    OVMusicBrowserController::registerNib();
    OVMusicBrowserController::setDefaultLocalBrowserFactory([] { return OVMusicBrowser::make<OVLocalMusicBrowser>(); });
    // Registered after the main window's stand-in, so the router's browser is the real one from now on.
    ui::ClassRegistry::registerClass(OVMusicBrowserController::kClassName,
                                     [] { return std::make_shared<OVMusicBrowserController>(); });
}
