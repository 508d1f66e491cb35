#include "app/browser/OVBrowserStartup.h"

#include "app/browser/OVBrowserSourceColumn.h"
#include "app/browser/OVITunesMusicBrowser.h"
#include "app/browser/OVLocalMusicBrowser.h"
#include "app/browser/OVMusicBrowserController.h"
#include "app/browser/OVMusicLibraryStatusViewHandler.h"
#include "app/browser/OVRadioBrowser.h"

#include "platform/ui/ClassRegistry.h"

#include <memory>

void OVBrowserStartup::install() {
    OVMusicLibraryStatusViewHandler::registerNib();
    OVBrowserSourceColumn::registerNib();
    OVMusicBrowserController::registerNib();
    // The outline's order: radio, the user's own songs, the Music library.
    OVMusicBrowserController::setDefaultBrowserFactories({
        [] { return OVMusicBrowser::make<OVRadioBrowser>(); },
        [] { return OVMusicBrowser::make<OVLocalMusicBrowser>(); },
        [] { return OVMusicBrowser::make<OVITunesMusicBrowser>(); },
    });
    // Registered after the main window's stand-in, so the router's browser is the real one from now on.
    ui::ClassRegistry::registerClass(OVMusicBrowserController::kClassName,
                                     [] { return std::make_shared<OVMusicBrowserController>(); });
}
