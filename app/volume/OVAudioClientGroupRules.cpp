/*
 * Builds the rule table that decides which clients share a row. The list generator takes the first
 * matching rule whose "Validate" is true, so the order of insertion is the priority: event sounds,
 * then speech, then browsers.
 */
#include "app/volume/OVAudioClientGroupRules.h"

#include <string>

namespace {

// The caller picks the key to match on; the id keys the row and the name is displayed.
fnd::Value groupRule(const char* matchKey, const char* match, const char* groupId, const char* groupName) {
    return fnd::Value{{matchKey, fnd::Value(match)},
                      {"Validate", fnd::Value(true)},
                      {"IsGroup", fnd::Value(true)},
                      {"GroupID", fnd::Value(groupId)},
                      {"GroupName", fnd::Value(groupName)}};
}

// The matched client id is also the row's id, and the row counts as an application, not a group.
fnd::Value browserRule(const char* clientId, const char* name) {
    return fnd::Value{{"ClientBID", fnd::Value(clientId)},
                      {"Validate", fnd::Value(true)},
                      {"IsGroup", fnd::Value(false)},
                      {"GroupID", fnd::Value(clientId)},
                      {"GroupName", fnd::Value(name)}};
}

} // namespace

fnd::Value OVAudioClientGroupRules::audioClientGroups() {
    fnd::Value rules = fnd::Value::array();
    // Event sounds: the command names are the kernel's, cut to 15 bytes.
    for (const char* command : {"canberra-gtk-pl", "gsd-media-keys", "gsd-sound", "kded5", "kded6", "knotify5",
                                "plasmashell", "xfce4-notifyd", "dunst", "mako"}) {
        rules.push_back(groupRule("ParentProcessName", command, kNotificationsGroup, kNotificationsGroup));
    }
    for (const char* applicationId : {"org.gnome.Shell", "gnome-shell"}) {
        rules.push_back(groupRule("AppBID", applicationId, kNotificationsGroup, kNotificationsGroup));
    }
    // "speech-dispatch" is "speech-dispatcher" cut to 15 bytes; the full word would not match the
    // kernel's name.
    for (const char* command : {"speech-dispatch", "sd_espeak-ng", "sd_espeak", "orca", "espeak-ng"}) {
        rules.push_back(groupRule("ParentProcessName", command, kSpeechGroup, "Text to speech"));
    }
    rules.push_back(browserRule("firefox", "Firefox"));
    rules.push_back(browserRule("org.mozilla.firefox", "Firefox"));
    rules.push_back(browserRule("chromium", "Chromium"));
    rules.push_back(browserRule("org.chromium.Chromium", "Chromium"));
    rules.push_back(browserRule("google-chrome", "Google Chrome"));
    rules.push_back(browserRule("com.google.Chrome", "Google Chrome"));
    rules.push_back(browserRule("brave-browser", "Brave"));
    return rules;
}
