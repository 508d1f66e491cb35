/*
 * Turns the device's client property into rows for the volume list and reports changes of that
 * property to the delegate. For each client it climbs to the top process, finds the application
 * there, and lets the grouping rules or a default decide the row. Clients whose rows have the same
 * id are collected in one row. The delegate sees each new row before it enters the list, and can
 * adjust it there. A change notice does not rebuild anything here; the delegate has to ask for a
 * new list.
 */
#include "app/volume/OVAudioClientListGenerator.h"

#include "app/settings/OVDefaults.h"
#include "app/volume/OVAudioClientGroupRules.h"

#include "platform/audio/hal/System.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/system/RunningApplications.h"

#include <cstdio>
#include <map>
#include <unordered_map>

namespace {

constexpr hal::PropertySelector kClientListSelector = au::fourcc("clst");
constexpr const char* kUnknownName = "Unknown";

// Listening and reading use the same address, so a change notice concerns exactly the property
// that the next build reads.
const hal::PropertyAddress kClientListAddress{kClientListSelector, hal::kAudioObjectPropertyScopeGlobal, 0};

// A missing key and a value of another type both give an absent result, so such a rule entry
// cannot match.
std::optional<std::string> stringFor(const fnd::Value& rule, std::string_view key) {
    const fnd::Value* value = rule.find(key);
    return value && value->isString() ? std::optional<std::string>(value->stringValue()) : std::nullopt;
}

// A missing flag counts as false. A rule without "Validate" therefore refuses its clients.
bool flagFor(const fnd::Value& rule, std::string_view key) {
    const fnd::Value* value = rule.find(key);
    return value && value->isNumber() && value->boolValue();
}

// A rule matches when one of its match keys is present and equal to its counterpart.
bool matches(const fnd::Value& rule, const sys::RunningApplication& application,
             const OVAudioDeviceClient& deviceClient, const std::optional<OVProcessInfo>& parentProcess) {
    // Both sides must be present: a rule without the key does not match a client that lacks the
    // value too.
    const auto equal = [&](std::string_view key, const std::optional<std::string>& counterpart) {
        const std::optional<std::string> wanted = stringFor(rule, key);
        return wanted && counterpart && *wanted == *counterpart;
    };
    return equal("AppBID", application.bundleIdentifier) ||
           equal("ParentProcessName", parentProcess ? std::optional<std::string>(parentProcess->cmd) : std::nullopt) ||
           equal("AppName", application.localizedName) || equal("ClientBID", deviceClient.bundleId);
}

std::string lastPathComponent(const std::string& text) {
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

// Consecutive spaces produce empty words, so "a  b" gives "a", "" and "b", and an empty text gives
// one empty word.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> result;
    size_t at = 0;
    while (true) {
        const size_t space = text.find(' ', at);
        result.push_back(text.substr(at, space == std::string::npos ? std::string::npos : space - at));
        if (space == std::string::npos) {
            return result;
        }
        at = space + 1;
    }
}

} // namespace

// Both functions hold the same application table by shared ownership, so it lives as long as a
// copy of either one does.
OVAudioClientListGenerator::Workspace OVAudioClientListGenerator::Workspace::system(const std::string& root) {
    auto applications = std::make_shared<sys::RunningApplications>(root);
    Workspace workspace;
    workspace.processTree = std::make_shared<sys::ProcessTree>(root);
    workspace.applicationWithProcessIdentifier = [applications](pid_t pid) {
        return applications->applicationWithProcessIdentifier(pid);
    };
    workspace.runningApplications = [applications] { return applications->applications(); };
    return workspace;
}

// A process tree is supplied when the caller gives none, while the two application functions may
// stay empty and are tested before use. The listener is registered last, when the members it leads
// to are set.
OVAudioClientListGenerator::OVAudioClientListGenerator(hal::ObjectID deviceId, Workspace workspace)
    : deviceId_(deviceId), workspace_(std::move(workspace)) {
    if (!workspace_.processTree) {
        workspace_.processTree = std::make_shared<sys::ProcessTree>();
    }
    addClientListUpdateObserver();
}

// Clears the shared cell first, so a block still waiting on the main queue finds null and does
// nothing. Destroy the generator on the main thread, because those blocks read the cell there
// without a lock.
OVAudioClientListGenerator::~OVAudioClientListGenerator() {
    *self_ = nullptr;
    if (clientListUpdateCallback_) {
        hal::System::shared().removePropertyListener(deviceId_, kClientListAddress, fnd::DispatchQueue::main(),
                                                     clientListUpdateCallback_);
    }
}

// The block holds a weak reference to the cell and not the generator itself, so a late notice
// cannot reach a destroyed object. It queues the delegate call once more on the main queue, which
// moves the delegate's work out of the listener call.
void OVAudioClientListGenerator::addClientListUpdateObserver() {
    std::weak_ptr<OVAudioClientListGenerator*> weak = self_;
    hal::PropertyListenerBlock block([weak](const std::vector<hal::PropertyAddress>&) {
        fnd::DispatchQueue::main()->async([weak] {
            const auto self = weak.lock();
            if (self && *self && (*self)->delegate_) {
                (*self)->delegate_->didUpdateClientList();
            }
        });
    });
    const hal::OSStatus status =
        hal::System::shared().addPropertyListener(deviceId_, kClientListAddress, fnd::DispatchQueue::main(), block);
    // After a failure the callback stays empty, so the destructor has nothing to remove. Lists can
    // still be generated on request, but no change is announced.
    if (status != 0) {
        std::fprintf(stderr, "Error %ld returned from AudioObjectAddPropertyListenerBlock\n",
                     static_cast<long>(status));
        return;
    }
    clientListUpdateCallback_ = block;
}

// Describes the given process itself: the command is its own, and just the id points to its
// parent. Absent when the process tree has no record of it.
std::optional<OVProcessInfo> OVAudioClientListGenerator::getParentProcess(pid_t pid) const {
    const std::optional<sys::ProcessRecord> record = workspace_.processTree->record(pid);
    if (!record) {
        return std::nullopt;
    }
    return OVProcessInfo{record->commandName, record->parentProcessIdentifier};
}

// The result is never null: a failed read or a value that is not an array gives an empty list,
// which looks the same as a device without clients.
std::shared_ptr<OVAudioClientList> OVAudioClientListGenerator::generateAudioClientList() {
    auto list = std::make_shared<OVAudioClientList>();
    std::map<std::string, std::shared_ptr<OVAudioClient>> rows;
    fnd::Value items;
    if (hal::System::shared().getPropertyValue(deviceId_, kClientListAddress, items) != 0 || !items.isArray()) {
        return list;
    }
    // Processes of one application share their top process: look each application up once per generation.
    std::unordered_map<pid_t, std::optional<sys::RunningApplication>> applications;
    for (size_t i = 0; i < items.size(); ++i) {
        const fnd::Value& item = items[i];
        auto deviceClient = std::make_shared<OVAudioDeviceClient>();
        // The step through the signed type keeps the bit pattern of an id reported as negative: -1
        // becomes 4294967295.
        deviceClient->deviceUniqueClientID = static_cast<uint32_t>(static_cast<int32_t>(item["cuid"].intValue()));
        deviceClient->processId = static_cast<int32_t>(item["cpid"].intValue());
        if (const fnd::Value* bundle = item.find("cbid"); bundle && bundle->isString()) {
            deviceClient->bundleId = bundle->stringValue();
            deviceClient->clientName = OVAudioDeviceClient::nameFromBundleId(*deviceClient->bundleId);
        }

        // Audio often comes from a helper process, so the application is looked up at the top of
        // its tree. The command of that top process is also what the "ParentProcessName" rules are
        // compared with.
        const sys::ProcessTree::Top top = workspace_.processTree->top(deviceClient->processId);
        if (top.record) {
            deviceClient->parentProcessInfo =
                OVProcessInfo{top.record->commandName, top.record->parentProcessIdentifier};
        }
        auto found = applications.find(top.processIdentifier);
        if (found == applications.end()) {
            std::optional<sys::RunningApplication> application;
            if (workspace_.applicationWithProcessIdentifier) {
                application = workspace_.applicationWithProcessIdentifier(top.processIdentifier);
            }
            // A failed lookup is stored as well, so further clients of the same top process do not
            // repeat it.
            found = applications.emplace(top.processIdentifier, std::move(application)).first;
        }
        // Without an application there is no name or id to build a row from, so the client is left
        // out of the list.
        if (!found->second) {
            continue;
        }
        // A row is made for every client because its id is known only after the rules have run. If
        // the id exists already, this new row is dropped and the client joins the earlier one.
        std::shared_ptr<OVAudioClient> row =
            generateAudioClientForRunningApp(*found->second, *deviceClient, deviceClient->parentProcessInfo);
        if (!row) {
            continue;
        }
        // Processes 1100, 1101 and 1102 that all lead to the id "Player" end up as one row with
        // three device clients.
        const std::string key = row->clientID().value_or(std::string());
        if (auto existing = rows.find(key); existing != rows.end()) {
            row = existing->second;
        } else {
            rows.emplace(key, row);
            // The delegate is told once per row, when the row has its starting level but no device
            // clients yet. It can put a remembered level in place before the list is returned.
            if (delegate_) {
                delegate_->willAddAudioClient(*row);
            }
            list->addAudioClient(row);
        }
        row->addRelatedClient(deviceClient);
    }
    return list;
}

// An application called "Player Helper" takes the name and icon of a running application called
// exactly "Player". The running applications form the outer loop, so their order decides between
// several hits, not the order of the words. Without a hit the icon is left as it was.
std::optional<std::string> OVAudioClientListGenerator::dynamicName(const sys::RunningApplication& application,
                                                                   std::string* icon) const {
    if (!workspace_.runningApplications) {
        return std::nullopt;
    }
    const std::vector<std::string> names = words(application.localizedName);
    for (const sys::RunningApplication& running : workspace_.runningApplications()) {
        for (const std::string& word : names) {
            if (running.localizedName == word) {
                *icon = running.bundleIdentifier;
                return running.localizedName;
            }
        }
    }
    return std::nullopt;
}

// Works in two stages: the first matching rule that validates builds the row, and otherwise the
// application's own name does. The result is null when a rule refuses the client, when the client
// belongs to notification sounds that are not controlled, or when there is no usable id.
std::shared_ptr<OVAudioClient>
OVAudioClientListGenerator::generateAudioClientForRunningApp(const sys::RunningApplication& application,
                                                             const OVAudioDeviceClient& deviceClient,
                                                             const std::optional<OVProcessInfo>& parentProcess) {
    // Read on each call, so a changed setting takes effect with the next generation.
    const bool notificationsControlled = OVDefaults::sharedDefaults()->shouldSupportNotificationSoundControl();
    std::shared_ptr<OVAudioClient> row;
    bool allowsDefaultRow = true;
    std::optional<std::string> groupId;
    bool ruleDecided = false;
    const fnd::Value& rules = clientsGroupMap_;
    for (size_t i = 0; rules.isArray() && i < rules.size() && !ruleDecided; ++i) {
        const fnd::Value& rule = rules[i];
        if (!rule.isDictionary() || !matches(rule, application, deviceClient, parentProcess)) {
            continue;
        }
        // A match without "Validate" blocks the default row but does not end the search. A later
        // match that validates lifts the block; if none follows, the client gets no row.
        allowsDefaultRow = flagFor(rule, "Validate");
        if (!allowsDefaultRow) {
            continue;
        }
        ruleDecided = true;
        const bool isGroup = flagFor(rule, "IsGroup");
        groupId = stringFor(rule, "GroupID");
        std::optional<std::string> name;
        std::optional<std::string> icon;
        if (flagFor(rule, "GenerateDynamicGroupName")) {
            std::string foundIcon;
            name = dynamicName(application, &foundIcon);
            // An empty word can match a running application without a name, so an empty result is
            // treated like no hit.
            if (name && !name->empty()) {
                icon = foundIcon;
            } else {
                // The name falls back step by step: the application's own name, then the part of
                // the rule's "AppBID" after the last slash, then "Unknown". An id without a slash,
                // such as "org.example.Tool", is used whole.
                name = application.localizedName;
                if (name->empty()) {
                    const std::optional<std::string> appBid = stringFor(rule, "AppBID");
                    name = appBid ? lastPathComponent(*appBid) : std::string();
                    if (name->empty()) {
                        name = kUnknownName;
                    }
                    fnd::Value info = fnd::Value::dictionary();
                    if (appBid) {
                        info.set("UndefinedClientNameBundleId", fnd::Value(*appBid));
                    }
                    if (parentProcess) {
                        info.set("UndefinedClientNameParentProcess", fnd::Value(parentProcess->cmd));
                    }
                    fnd::Log::writef(fnd::LogLevel::Debug, "volume", "Orvo3DDebugLog unknownClientInfo: %s",
                                     info.description().c_str());
                }
            }
        } else {
            name = stringFor(rule, "GroupName");
            if (!name) {
                name = application.localizedName;
            }
        }
        // The group id takes precedence, so clients with different names still meet in one row. A
        // rule without one keys the row by its name.
        const std::optional<std::string> rowId = groupId ? groupId : name;
        // Leaves the row empty while the default row is still allowed, so the default stage below
        // has to test the group again. That is why the group id is kept outside the loop.
        if (!notificationsControlled && groupId == OVAudioClientGroupRules::kNotificationsGroup) {
            break;
        }
        if (rowId && !rowId->empty()) {
            row = std::make_shared<OVAudioClient>();
            row->setClientName(name ? name : rowId);
            row->setClientID(rowId);
            row->setClientUniqueID(rowId);
            row->setCategory(isGroup ? OVAudioClient::Group : OVAudioClient::Application);
            if (isGroup) {
                row->setClientDescription(clientDescriptionForGroup(name.value_or(std::string())));
            } else {
                row->setClientIcon(icon);
            }
        }
    }
    // Reached when no rule decided, or when a deciding rule had an empty id.
    if (!row && allowsDefaultRow) {
        const std::string& name = application.localizedName;
        const std::string uniqueId = application.bundleIdentifier.empty() ? name : application.bundleIdentifier;
        // Uses the id of the group that matched, if there was one. Testing the name alone would
        // let a suppressed event-sound client come back under its own name.
        const std::string notificationKey = groupId.value_or(name);
        if (!(!notificationsControlled && notificationKey == OVAudioClientGroupRules::kNotificationsGroup) &&
            !uniqueId.empty()) {
            row = std::make_shared<OVAudioClient>();
            row->setClientName(name.empty() ? uniqueId : name);
            // For "Player" with "org.example.Player" the row id is the name and the unique id is
            // the bundle identifier, so the preset memory does not depend on the displayed name.
            row->setClientID(name);
            row->setClientUniqueID(uniqueId);
            row->setCategory(OVAudioClient::Application);
            row->setClientIcon(application.bundleIdentifier.empty() ? std::nullopt
                                                                    : std::optional(application.bundleIdentifier));
        }
    }
    if (row) {
        // A new row's level is 0 by default, so both ways of building one need this to begin at
        // full volume.
        row->setVolumeLevel(100.0);
    }
    return row;
}

// The lookup is by displayed name, not by group id. The speech group is displayed as "Text to
// speech", which is not in the table, so it gets no description.
std::optional<std::string> OVAudioClientListGenerator::clientDescriptionForGroup(const std::string& name) {
    static const std::map<std::string, std::string, std::less<>> descriptions = {
        {"Notifications and user-interface sounds", "Notifications and user-interface sounds"},
        {"com.apple.speech.speechsynthesisd", "TextEdit, VoiceOver, Siri etc"},
        {"Quick preview video/audio", "Finder, Outlook attachments"},
    };
    const auto found = descriptions.find(name);
    return found == descriptions.end() ? std::nullopt : std::optional<std::string>(found->second);
}
