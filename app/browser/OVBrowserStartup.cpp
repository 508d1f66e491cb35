#include "app/browser/OVBrowserStartup.h"

#include "app/browser/OVMusicLibraryStatusViewHandler.h"

void OVBrowserStartup::install() {
    OVMusicLibraryStatusViewHandler::registerNib();
}
