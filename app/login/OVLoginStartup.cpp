#include "app/login/OVLoginStartup.h"

#include "app/login/OVForceLogoutCoordinator.h"
#include "app/login/OVLoginUIViewController.h"
#include "app/login/OVSignOutMenuEntry.h"

void OVLoginStartup::install() {
    OVLoginUIViewController::registerNibs();
    OVLoginUIViewController::registerClass();
    // Listens for the service ending the session for as long as the program runs; it touches no window until then.
    OVForceLogoutCoordinator::install();
    // The title bar's Sign Out, offered while someone is signed in.
    OVSignOutMenuEntry::install();
}
