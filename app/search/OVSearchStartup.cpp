/*
 * Readies the search pop-over by registering its controller's class, nothing more.
 */
#include "app/search/OVSearchStartup.h"

#include "app/search/OVSearchController.h"

void OVSearchStartup::install() {
    OVSearchController::registerClass();
}
