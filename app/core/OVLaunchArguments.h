#pragma once

#include "platform/foundation/UserDefaults.h"

#include <string>
#include <vector>

// The partner editions' launch arguments: each flag names the key under which the argument after it is stored, and
// one launch's entries go, as one dictionary of strings, under the edition's info key. Runs once, before the
// application object exists. Other editions store nothing.
class OVLaunchArguments {
public:
    static constexpr const char* kQuillmarkInfoKey = "QuillmarkInfo";
    static constexpr const char* kTavoliVendorInfoKey = "TavoliVendorInfo";

    static void copyPartnerLaunchArguments(const std::vector<std::string>& arguments, fnd::UserDefaults& defaults,
                                           bool isQuillmarkBuild, bool isTavoliBuild);
};
