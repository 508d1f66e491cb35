/*
 * Plays the desktop portal and the file manager for a test, with sd-bus vtables whose handlers all
 * work on one shared State. Handlers run on the service thread while it processes the bus, and the
 * public methods reach the same State by passing a task to that thread, so State needs no lock of
 * its own. A shortcuts client creates a session, binds to it by object path and may list or close
 * it. Each of those requests except the close is answered twice, with a request path and then with
 * a Response signal on that path. Signals sent for a test go to a named session or to the one
 * bound last.
 */
#include "platform/system/testsupport/FakeDesktopServices.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <atomic>
#include <map>

namespace sys::test {
namespace {

constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestPrefix = "/org/freedesktop/portal/desktop/request/";
constexpr const char* kSessionPrefix = "/org/freedesktop/portal/desktop/session";

// ":1.42" → "1_42", as the portal names its request and session objects.
std::string senderPart(sd_bus_message* message) {
    // The sender can be null, as on a connection without a bus daemon, and then the part is empty.
    std::string sender = sd_bus_message_get_sender(message) ? sd_bus_message_get_sender(message) : "";
    if (!sender.empty() && sender[0] == ':') {
        sender.erase(0, 1);
    }
    std::replace(sender.begin(), sender.end(), '.', '_');
    return sender;
}

// The string entries of an a{sv}; others are skipped.
int readStringOptions(sd_bus_message* message, std::map<std::string, std::string>& options) {
    // Entering a container gives a positive result when there is one, 0 when the array has no
    // entry left and a negative value on error. The 0 ends the loop normally and the array is then
    // closed, so the caller can go on with the next argument.
    int r = sd_bus_message_enter_container(message, 'a', "{sv}");
    while (r > 0) {
        r = sd_bus_message_enter_container(message, 'e', "sv");
        if (r <= 0) {
            break;
        }
        const char* key = nullptr;
        const char* contents = nullptr;
        r = sd_bus_message_read(message, "s", &key);
        if (r >= 0) {
            // The type inside the variant is looked at first, because reading it as a string would
            // fail on an entry such as a boolean.
            r = sd_bus_message_peek_type(message, nullptr, &contents);
        }
        if (r >= 0 && contents && std::string(contents) == "s") {
            const char* value = nullptr;
            r = sd_bus_message_read(message, "v", "s", &value);
            if (r >= 0) {
                options[key] = value;
            }
        } else if (r >= 0) {
            // The unwanted value still has to be consumed, since a container cannot be left while
            // it has unread contents.
            r = sd_bus_message_skip(message, "v");
        }
        if (r >= 0) {
            r = sd_bus_message_exit_container(message);
        }
    }
    if (r < 0) {
        return r;
    }
    return sd_bus_message_exit_container(message);
}

// Appends the whole array of shortcuts, an empty one for an empty list. After the first failure
// the remaining entries are skipped and that error is returned.
int appendShortcuts(sd_bus_message* message, const std::vector<FakeDesktopServices::Shortcut>& shortcuts) {
    int r = sd_bus_message_open_container(message, 'a', "(sa{sv})");
    for (const auto& shortcut : shortcuts) {
        if (r >= 0) {
            // The 2 is the number of dictionary entries that follow, each given as key, type and
            // value.
            r = sd_bus_message_append(message, "(sa{sv})", shortcut.id.c_str(), 2, "description", "s",
                                      shortcut.description.c_str(), "trigger_description", "s",
                                      shortcut.triggerDescription.c_str());
        }
    }
    return r < 0 ? r : sd_bus_message_close_container(message);
}

} // namespace

// Everything the fake remembers, passed to the handlers as userdata. It has to outlive the service
// thread, because the registered vtables hold a plain pointer to it.
struct FakeDesktopServices::State {
    sd_bus_slot* portal = nullptr;
    sd_bus_slot* shortcutsSlot = nullptr;
    sd_bus_slot* sessionSlot = nullptr;
    sd_bus_slot* fileManager = nullptr;
    std::vector<std::string> opened;
    std::vector<std::vector<std::string>> shown;

    uint32_t version = 1;
    // Copied into each bind's Response: 0 lets the bind take effect, any other value leaves the
    // session as it was.
    uint32_t bindResponse = 0;
    int binds = 0;
    // Keyed by full object path. A session is here from its creation until it is closed, with an
    // empty list until something is bound.
    std::map<std::string, std::vector<Shortcut>> sessions;
    std::vector<std::string> created;
    std::vector<std::string> closed;
    // The path of the session whose bind last succeeded, empty before that and again once that
    // session is closed.
    std::string newestBound;

    ~State() {
        // Unreferencing a null slot does nothing, so the services that were not asked for need no
        // check.
        sd_bus_slot_unref(portal);
        sd_bus_slot_unref(shortcutsSlot);
        sd_bus_slot_unref(sessionSlot);
        sd_bus_slot_unref(fileManager);
    }

    static int openURI(sd_bus_message* message, void* userdata, sd_bus_error*) {
        const char *parent, *uri;
        // Only the first two arguments are read; the options that follow are left alone. Both
        // strings belong to the message, so the URI is copied into the record.
        if (sd_bus_message_read(message, "ss", &parent, &uri) < 0) {
            return -EINVAL;
        }
        static_cast<State*>(userdata)->opened.push_back(uri);
        // The handle is the same for each call, and no Response follows on it.
        return sd_bus_reply_method_return(message, "o", "/org/freedesktop/portal/desktop/request/1_1/t");
    }

    static int showItems(sd_bus_message* message, void* userdata, sd_bus_error*) {
        char** uris = nullptr;
        // This read hands over a newly allocated array of allocated strings, so each string and
        // then the array itself is freed here once copied.
        if (sd_bus_message_read_strv(message, &uris) < 0) {
            return -EINVAL;
        }
        std::vector<std::string> items;
        // The array ends with a null pointer, and it may be null altogether when the list is
        // empty.
        for (char** uri = uris; uri && *uri; ++uri) {
            items.push_back(*uri);
            free(*uri);
        }
        free(uris);
        static_cast<State*>(userdata)->shown.push_back(std::move(items));
        return sd_bus_reply_method_return(message, "");
    }

    // The underscore keeps the getter apart from the field it reads, as a static function and a
    // data member cannot share a name.
    static int version_(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                        sd_bus_error*) {
        return sd_bus_message_append(reply, "u", static_cast<State*>(userdata)->version);
    }

    // Answers the call with its request object, then that object's Response with `results` appended by `fill`.
    static int respond(sd_bus_message* message, const std::string& token, uint32_t response,
                       const std::function<int(sd_bus_message*)>& fill) {
        // Numbers the requests that came without a token. It is shared by all instances in the
        // process, so two of them never produce the same generated token.
        static std::atomic<int> unnamed{0};
        // A call from ":1.42" with the token "abc" gets
        // "/org/freedesktop/portal/desktop/request/1_42/abc"; without a token the last part is
        // "t1", then "t2" and so on.
        const std::string request =
            kRequestPrefix + senderPart(message) + "/" + (token.empty() ? "t" + std::to_string(++unnamed) : token);
        // The reply goes first, so the caller receives the request path before the Response on it.
        // A client that wants to be sure of the signal subscribes beforehand to the path it can
        // derive from its own name and token.
        int r = sd_bus_reply_method_return(message, "o", request.c_str());
        sd_bus_message* signal = nullptr;
        if (r >= 0) {
            r = sd_bus_message_new_signal(sd_bus_message_get_bus(message), &signal, request.c_str(),
                                          "org.freedesktop.portal.Request", "Response");
        }
        if (r >= 0) {
            r = sd_bus_message_append(signal, "u", response);
        }
        if (r >= 0) {
            r = sd_bus_message_open_container(signal, 'a', "{sv}");
        }
        // A refused request still carries the results dictionary, but an empty one.
        if (r >= 0 && response == 0) {
            r = fill(signal);
        }
        if (r >= 0) {
            r = sd_bus_message_close_container(signal);
        }
        if (r >= 0) {
            // With no bus given, the message goes out on the connection it was created for.
            r = sd_bus_send(nullptr, signal, nullptr);
        }
        // Reached on failure too, when the signal may still be null, which the call accepts.
        sd_bus_message_unref(signal);
        return r;
    }

    static int createSession(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto* state = static_cast<State*>(userdata);
        std::map<std::string, std::string> options;
        // Looking up a missing key yields an empty string, so an absent session token and an empty
        // one are refused alike.
        if (readStringOptions(message, options) < 0 || options["session_handle_token"].empty()) {
            return -EINVAL;
        }
        // From ":1.42" with the token "s1" the path becomes
        // "/org/freedesktop/portal/desktop/session/1_42/s1", which lies under the prefix where the
        // Session interface is served.
        const std::string session =
            std::string(kSessionPrefix) + "/" + senderPart(message) + "/" + options["session_handle_token"];
        // The lookup alone creates the session with no shortcuts. Repeating a token from the same
        // sender keeps the existing list, while the path is recorded as created once more.
        state->sessions[session];
        state->created.push_back(session);
        return respond(message, options["handle_token"], 0, [&](sd_bus_message* signal) {
            return sd_bus_message_append(signal, "{sv}", "session_handle", "s", session.c_str());
        });
    }

    // Reads the arguments strictly in signature order: session, shortcuts, parent window, options.
    // Nothing in State changes until all of them have been read, so a malformed call leaves no
    // trace.
    static int bindShortcuts(sd_bus_message* message, void* userdata, sd_bus_error* error) {
        auto* state = static_cast<State*>(userdata);
        const char* session = nullptr;
        std::vector<Shortcut> shortcuts;
        int r = sd_bus_message_read(message, "o", &session);
        if (r >= 0) {
            r = sd_bus_message_enter_container(message, 'a', "(sa{sv})");
        }
        while (r >= 0) {
            r = sd_bus_message_enter_container(message, 'r', "sa{sv}");
            // A result of 0 means the array is used up and falls through to the remaining
            // arguments; a negative one is returned after the steps below are skipped.
            if (r <= 0) {
                break;
            }
            const char* id = nullptr;
            std::map<std::string, std::string> options;
            r = sd_bus_message_read(message, "s", &id);
            if (r >= 0) {
                r = readStringOptions(message, options);
            }
            if (r >= 0) {
                // The preferred trigger fills both trigger fields, so the client gets back as the
                // trigger's description exactly what it asked for. Options it left out become
                // empty strings.
                shortcuts.push_back(
                    {id, options["description"], options["preferred_trigger"], options["preferred_trigger"]});
                r = sd_bus_message_exit_container(message);
            }
        }
        const char* parent = nullptr;
        std::map<std::string, std::string> options;
        if (r >= 0) {
            r = sd_bus_message_exit_container(message);
        }
        if (r >= 0) {
            r = sd_bus_message_read(message, "s", &parent);
        }
        if (r >= 0) {
            r = readStringOptions(message, options);
        }
        if (r < 0) {
            return r;
        }
        auto known = state->sessions.find(session);
        // An unknown or already closed session gets a D-Bus error in place of a request path, and
        // the call is not counted.
        if (known == state->sessions.end()) {
            return sd_bus_error_set(error, "org.freedesktop.portal.Error.InvalidArgument", "no such session");
        }
        ++state->binds;
        const uint32_t response = state->bindResponse;
        if (response == 0) {
            // The new list replaces the earlier one entirely; shortcuts bound before and not named
            // again are gone.
            known->second = shortcuts;
            state->newestBound = session;
        }
        return respond(message, options["handle_token"], response, [&](sd_bus_message* signal) {
            // The value is an array of structures, so entry, key and variant are opened step by
            // step and closed in reverse: first the variant, then the entry.
            int r = sd_bus_message_open_container(signal, 'e', "sv");
            if (r >= 0) {
                r = sd_bus_message_append(signal, "s", "shortcuts");
            }
            if (r >= 0) {
                r = sd_bus_message_open_container(signal, 'v', "a(sa{sv})");
            }
            if (r >= 0) {
                r = appendShortcuts(signal, shortcuts);
            }
            if (r >= 0) {
                r = sd_bus_message_close_container(signal);
            }
            return r < 0 ? r : sd_bus_message_close_container(signal);
        });
    }

    static int listShortcuts(sd_bus_message* message, void* userdata, sd_bus_error* error) {
        auto* state = static_cast<State*>(userdata);
        const char* session = nullptr;
        std::map<std::string, std::string> options;
        int r = sd_bus_message_read(message, "o", &session);
        if (r >= 0) {
            r = readStringOptions(message, options);
        }
        if (r < 0) {
            return r;
        }
        auto known = state->sessions.find(session);
        if (known == state->sessions.end()) {
            return sd_bus_error_set(error, "org.freedesktop.portal.Error.InvalidArgument", "no such session");
        }
        // Answers with what the session holds now, whether that came from a bind or from a later
        // emitShortcutsChanged.
        const std::vector<Shortcut> shortcuts = known->second;
        return respond(message, options["handle_token"], 0, [&](sd_bus_message* signal) {
            int r = sd_bus_message_open_container(signal, 'e', "sv");
            if (r >= 0) {
                r = sd_bus_message_append(signal, "s", "shortcuts");
            }
            if (r >= 0) {
                r = sd_bus_message_open_container(signal, 'v', "a(sa{sv})");
            }
            if (r >= 0) {
                r = appendShortcuts(signal, shortcuts);
            }
            if (r >= 0) {
                r = sd_bus_message_close_container(signal);
            }
            return r < 0 ? r : sd_bus_message_close_container(signal);
        });
    }

    static int closeSession(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto* state = static_cast<State*>(userdata);
        // One handler serves every session, so the object path the call was sent to tells which
        // one is meant.
        const std::string session = sd_bus_message_get_path(message);
        // Closing a path that is not a live session records nothing, yet the caller still gets a
        // normal reply.
        if (state->sessions.erase(session) > 0) {
            state->closed.push_back(session);
        }
        // Without this, signals meant for the newest session would name one that no longer exists.
        if (state->newestBound == session) {
            state->newestBound.clear();
        }
        return sd_bus_reply_method_return(message, "");
    }

    // Builds and sends one GlobalShortcuts signal. The session path is the first argument of them
    // all, and `fill` appends what comes after it.
    int emit(sd_bus* bus, const char* member, const std::string& session,
             const std::function<int(sd_bus_message*)>& fill) {
        const std::string target = session.empty() ? newestBound : session;
        sd_bus_message* signal = nullptr;
        int r = sd_bus_message_new_signal(bus, &signal, kPortalPath, kShortcutsInterface, member);
        if (r >= 0) {
            // An object path cannot be empty on the bus, so "/" stands in when no session was
            // given and none is bound.
            r = sd_bus_message_append(signal, "o", target.empty() ? "/" : target.c_str());
        }
        if (r >= 0) {
            r = fill(signal);
        }
        if (r >= 0) {
            r = sd_bus_send(bus, signal, nullptr);
        }
        sd_bus_message_unref(signal);
        return r;
    }
};

namespace {

const sd_bus_vtable kPortalTable[] = {SD_BUS_VTABLE_START(0),
                                      SD_BUS_METHOD("OpenURI", "ssa{sv}", "o", &FakeDesktopServices::State::openURI, 0),
                                      SD_BUS_VTABLE_END};

// The argument signatures here must agree with what the handlers read, since sd-bus checks
// incoming calls against them. The signal entries only declare what emit() sends.
const sd_bus_vtable kShortcutsTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("version", "u", &FakeDesktopServices::State::version_, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("CreateSession", "a{sv}", "o", &FakeDesktopServices::State::createSession, 0),
    SD_BUS_METHOD("BindShortcuts", "oa(sa{sv})sa{sv}", "o", &FakeDesktopServices::State::bindShortcuts, 0),
    SD_BUS_METHOD("ListShortcuts", "oa{sv}", "o", &FakeDesktopServices::State::listShortcuts, 0),
    SD_BUS_SIGNAL("Activated", "osta{sv}", 0),
    SD_BUS_SIGNAL("Deactivated", "osta{sv}", 0),
    SD_BUS_SIGNAL("ShortcutsChanged", "oa(sa{sv})", 0),
    SD_BUS_VTABLE_END};

// Registered as a fallback for a whole path prefix, so sessions created later are served without a
// registration of their own.
const sd_bus_vtable kSessionTable[] = {SD_BUS_VTABLE_START(0),
                                       SD_BUS_METHOD("Close", "", "", &FakeDesktopServices::State::closeSession, 0),
                                       SD_BUS_SIGNAL("Closed", "a{sv}", 0), SD_BUS_VTABLE_END};

const sd_bus_vtable kFileManagerTable[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_METHOD("ShowItems", "ass", "", &FakeDesktopServices::State::showItems, 0),
    SD_BUS_VTABLE_END};

} // namespace

FakeDesktopServices::FakeDesktopServices(const std::string& address, bool portal, bool fileManager,
                                         bool globalShortcuts, uint32_t globalShortcutsVersion)
    : state_(std::make_shared<State>()), service_(std::make_unique<BusServiceThread>(address)) {
    // Set before the service thread is given the vtables, so no handler can be reading it yet.
    state_->version = globalShortcutsVersion;
    service_->run([&](sd_bus* bus) {
        // Starts out true inside the task and is cleared by the first step that fails, which also
        // skips the later ones. With no connection the task does not run and ready_ keeps its
        // initial false.
        ready_ = true;
        if (portal) {
            ready_ =
                ready_ && sd_bus_add_object_vtable(bus, &state_->portal, kPortalPath, "org.freedesktop.portal.OpenURI",
                                                   kPortalTable, state_.get()) >= 0;
        }
        if (globalShortcuts) {
            ready_ =
                ready_ &&
                sd_bus_add_object_vtable(bus, &state_->shortcutsSlot, kPortalPath, kShortcutsInterface, kShortcutsTable,
                                         state_.get()) >= 0 &&
                sd_bus_add_fallback_vtable(bus, &state_->sessionSlot, kSessionPrefix, "org.freedesktop.portal.Session",
                                           kSessionTable, nullptr, state_.get()) >= 0;
        }
        if (portal || globalShortcuts) {
            // The name is requested after the objects exist, so a client that sees it appear can
            // call them at once. Both portal interfaces share this one name.
            ready_ = ready_ && sd_bus_request_name(bus, "org.freedesktop.portal.Desktop", 0) >= 0;
        }
        if (fileManager) {
            ready_ = ready_ &&
                     sd_bus_add_object_vtable(bus, &state_->fileManager, "/org/freedesktop/FileManager1",
                                              "org.freedesktop.FileManager1", kFileManagerTable, state_.get()) >= 0 &&
                     sd_bus_request_name(bus, "org.freedesktop.FileManager1", 0) >= 0;
        }
    });
}

FakeDesktopServices::~FakeDesktopServices() {
    // Joins the service thread while State is still alive. Only then can the slots be released
    // with no handler running.
    service_.reset();
}

std::vector<std::string> FakeDesktopServices::openedURIs() {
    std::vector<std::string> opened;
    // The copy is made on the service thread, between handlers, so it cannot catch a list half
    // changed. The other queries work the same way.
    service_->run([&](sd_bus*) { opened = state_->opened; });
    return opened;
}

std::vector<std::vector<std::string>> FakeDesktopServices::shownItems() {
    std::vector<std::vector<std::string>> shown;
    service_->run([&](sd_bus*) { shown = state_->shown; });
    return shown;
}

std::vector<FakeDesktopServices::Shortcut> FakeDesktopServices::boundShortcuts() {
    std::vector<Shortcut> bound;
    service_->run([&](sd_bus*) {
        // Before any bind, and after the newest session is closed, the path is empty and matches
        // no session, so the result is empty.
        auto found = state_->sessions.find(state_->newestBound);
        if (found != state_->sessions.end()) {
            bound = found->second;
        }
    });
    return bound;
}

int FakeDesktopServices::bindCount() {
    int binds = 0;
    service_->run([&](sd_bus*) { binds = state_->binds; });
    return binds;
}

std::vector<std::string> FakeDesktopServices::createdSessions() {
    std::vector<std::string> created;
    service_->run([&](sd_bus*) { created = state_->created; });
    return created;
}

std::vector<std::string> FakeDesktopServices::closedSessions() {
    std::vector<std::string> closed;
    service_->run([&](sd_bus*) { closed = state_->closed; });
    return closed;
}

void FakeDesktopServices::setBindResponse(uint32_t response) {
    // Affects the binds handled after this returns; an earlier one has already had its answer.
    service_->run([&](sd_bus*) { state_->bindResponse = response; });
}

void FakeDesktopServices::emitActivated(const std::string& id, const std::string& session) {
    service_->run([&](sd_bus* bus) {
        state_->emit(bus, "Activated", session, [&](sd_bus_message* signal) {
            return sd_bus_message_append(signal, "sta{sv}", id.c_str(), 0, 0);
        });
    });
}

void FakeDesktopServices::emitDeactivated(const std::string& id, const std::string& session) {
    service_->run([&](sd_bus* bus) {
        state_->emit(bus, "Deactivated", session, [&](sd_bus_message* signal) {
            return sd_bus_message_append(signal, "sta{sv}", id.c_str(), 0, 0);
        });
    });
}

void FakeDesktopServices::emitShortcutsChanged(const std::vector<Shortcut>& shortcuts, const std::string& session) {
    service_->run([&](sd_bus* bus) {
        // The stored list is changed before the signal goes out, so a client that reacts by
        // calling ListShortcuts gets the same shortcuts. For an unknown session the signal is sent
        // but nothing is stored.
        auto known = state_->sessions.find(session.empty() ? state_->newestBound : session);
        if (known != state_->sessions.end()) {
            known->second = shortcuts;
        }
        state_->emit(bus, "ShortcutsChanged", session,
                     [&](sd_bus_message* signal) { return appendShortcuts(signal, shortcuts); });
    });
}

} // namespace sys::test
