#pragma once

#include "platform/foundation/Value.h"

// The grouping rules of the client list, in priority order, as the driver server's information will serve them.
// Until that arrives this stand-in serves a table written for Linux desktops: the programs that send the desktop's
// event sounds form "Notifications and user-interface sounds", speech output forms its own group, and the helper
// processes of common browsers that escaped the browser's process tree (audio services restarted by the service
// manager) fold into the browser's row by their client id.
class OVAudioClientGroupRules {
public:
    static constexpr const char* kNotificationsGroup = "Notifications and user-interface sounds";
    static constexpr const char* kSpeechGroup = "speech-dispatcher";

    // An array of rule dictionaries (keys "AppBID", "ParentProcessName", "AppName", "ClientBID", "Validate",
    // "IsGroup", "GroupID", "GroupName", "GenerateDynamicGroupName").
    static fnd::Value audioClientGroups();
};
