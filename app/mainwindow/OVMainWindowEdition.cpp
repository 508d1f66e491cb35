/*
 * Keeps two process-wide flags, both off at first, which the scoped objects switch on and then put
 * back to the value they found. Nested scopes therefore have to end in reverse order.
 */
#include "app/mainwindow/OVMainWindowEdition.h"

#include "app/settings/OVConfig.h"

namespace {

bool& testBuildOverride() {
    static bool on = false;
    return on;
}

bool& systemwideNoticeOverride() {
    static bool on = false;
    return on;
}

} // namespace

bool OVMainWindowEdition::showsSystemwideNotice() {
    return systemwideNoticeOverride();
}

OVMainWindowEdition::ScopedSystemwideNotice::ScopedSystemwideNotice() : previous_(systemwideNoticeOverride()) {
    systemwideNoticeOverride() = true;
}

OVMainWindowEdition::ScopedSystemwideNotice::~ScopedSystemwideNotice() {
    systemwideNoticeOverride() = previous_;
}

// The override can only add to the build configuration's answer: ending a scope leaves a real test
// build on.
bool OVMainWindowEdition::is3DConfigTestBuild() {
    return OVConfig::is3DConfigTestBuild() || testBuildOverride();
}

OVMainWindowEdition::Scoped3DConfigTestBuild::Scoped3DConfigTestBuild() : previous_(testBuildOverride()) {
    testBuildOverride() = true;
}

OVMainWindowEdition::Scoped3DConfigTestBuild::~Scoped3DConfigTestBuild() {
    testBuildOverride() = previous_;
}
