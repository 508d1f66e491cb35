/*
 * Binds global shortcuts through the desktop portal and passes its signals on to the owner. A bind
 * takes two requests: one creates a session, the next binds the shortcuts in it, and the session
 * becomes current once the second succeeds. Each request is a method call whose result comes later
 * in a separate Response signal. Bus callbacks read the message and queue the rest on the main
 * queue, where the state is changed and handlers run. A generation number separates the newest
 * bind from answers to earlier ones.
 */
#include "platform/system/GlobalShortcutsPortal.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/system/BusConnection.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <map>
#include <optional>

namespace sys {
namespace {

constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
constexpr const char* kRequestPrefix = "/org/freedesktop/portal/desktop/request/";
// Long enough for the bus to start the portal on demand, short enough that a hung one does not hold the start-up.
constexpr uint64_t kVersionTimeoutUsec = 3'000'000;
// Also used when a call fails before any Response arrives, so callers have one failure path. They
// treat each value other than 0 as failure.
constexpr uint32_t kResponseFailed = 2;

using Shortcut = GlobalShortcutsPortal::Shortcut;

// What a Response carries that this client uses.
struct Results {
    // Stays empty when the response carries no handle, which `sessionCreated` treats as a failure.
    std::string sessionHandle;
    std::vector<Shortcut> shortcuts;
};

// Reads a variant that holds a string or an object path. Another type is skipped and leaves
// `value` unchanged, so an unexpected type does not make the whole message unreadable.
int readString(sd_bus_message* message, std::string& value) {
    const char* contents = nullptr;
    int r = sd_bus_message_peek_type(message, nullptr, &contents);
    if (r < 0) {
        return r;
    }
    if (!contents || (std::string(contents) != "s" && std::string(contents) != "o")) {
        return sd_bus_message_skip(message, "v");
    }
    const char* text = nullptr;
    // The type found by peeking is passed back as the expected content, so one read serves both
    // kinds.
    r = sd_bus_message_read(message, "v", contents, &text);
    if (r >= 0) {
        // The text belongs to the message, so it is copied.
        value = text;
    }
    return r;
}

// An a{sv}: each entry's key goes to `entry`, which reads or skips the variant.
int readDictionary(sd_bus_message* message, const std::function<int(const std::string& key)>& entry) {
    int r = sd_bus_message_enter_container(message, 'a', "{sv}");
    // Entering a container gives a positive number for an entry, 0 at the end of the array and a
    // negative number on error. The 0 leaves the loop without counting as a failure.
    while (r > 0) {
        r = sd_bus_message_enter_container(message, 'e', "sv");
        if (r <= 0) {
            break;
        }
        const char* key = nullptr;
        r = sd_bus_message_read(message, "s", &key);
        if (r >= 0) {
            // The callback must consume the whole variant, even for a key it does not know.
            // Leaving the entry fails while something in it is unread.
            r = entry(key);
        }
        if (r >= 0) {
            r = sd_bus_message_exit_container(message);
        }
    }
    return r < 0 ? r : sd_bus_message_exit_container(message);
}

// a(sa{sv}): the shortcuts as the portal describes them.
int readShortcuts(sd_bus_message* message, std::vector<Shortcut>& shortcuts) {
    int r = sd_bus_message_enter_container(message, 'a', "(sa{sv})");
    while (r > 0) {
        r = sd_bus_message_enter_container(message, 'r', "sa{sv}");
        if (r <= 0) {
            break;
        }
        const char* id = nullptr;
        // Made anew for each entry, so a key the portal leaves out gives an empty field, not the
        // previous shortcut's text.
        Shortcut shortcut;
        r = sd_bus_message_read(message, "s", &id);
        if (r >= 0) {
            shortcut.id = id;
            r = readDictionary(message, [&](const std::string& key) {
                if (key == "description") {
                    return readString(message, shortcut.description);
                }
                if (key == "trigger_description") {
                    return readString(message, shortcut.triggerDescription);
                }
                if (key == "preferred_trigger") {
                    return readString(message, shortcut.preferredTrigger);
                }
                return sd_bus_message_skip(message, "v");
            });
        }
        if (r >= 0) {
            // Added once its dictionary has been read in full. If a later entry fails, the earlier
            // ones remain in the vector; both users of this result then discard it.
            shortcuts.push_back(std::move(shortcut));
            r = sd_bus_message_exit_container(message);
        }
    }
    return r < 0 ? r : sd_bus_message_exit_container(message);
}

// Picks the session handle and the shortcuts out of a Response and skips the other keys. One
// reader therefore serves the answers to all three kinds of request.
int readResults(sd_bus_message* message, Results& results) {
    return readDictionary(message, [&](const std::string& key) {
        if (key == "session_handle") {
            return readString(message, results.sessionHandle);
        }
        const char* contents = nullptr;
        int r = sd_bus_message_peek_type(message, nullptr, &contents);
        // The type is checked before entering, so a "shortcuts" value of another shape is skipped
        // and the list stays empty.
        if (r >= 0 && key == "shortcuts" && contents && std::string(contents) == "a(sa{sv})") {
            r = sd_bus_message_enter_container(message, 'v', contents);
            if (r >= 0) {
                r = readShortcuts(message, results.shortcuts);
            }
            // `readShortcuts` leaves the array, and this leaves the variant around it. Both are
            // needed before the dictionary entry can be closed.
            return r < 0 ? r : sd_bus_message_exit_container(message);
        }
        return r < 0 ? r : sd_bus_message_skip(message, "v");
    });
}

// Adds one complete entry with a string value; the caller must have an a{sv} array open.
int appendOption(sd_bus_message* message, const char* key, const std::string& value) {
    return sd_bus_message_append(message, "{sv}", key, "s", value.c_str());
}

// ":1.42" → "1_42": how the portal names the objects it makes for this connection.
std::string senderPart(sd_bus* bus) {
    const char* unique = nullptr;
    // An empty result means the request paths cannot be foretold, and `open` then leaves the
    // portal unavailable.
    if (sd_bus_get_unique_name(bus, &unique) < 0 || !unique) {
        return {};
    }
    std::string part = unique[0] == ':' ? unique + 1 : unique;
    std::replace(part.begin(), part.end(), '.', '_');
    return part;
}

// Runs when the bus answers an asynchronous request to follow a signal. By then the caller has
// moved on, so a refusal is logged and changes no state.
int noteMatchInstalled(sd_bus_message* reply, void*, sd_bus_error*) {
    const sd_bus_error* error = sd_bus_message_get_error(reply);
    if (error) {
        fnd::Log::error("sys", std::string("could not follow the shortcuts portal: ") +
                                   (error->message ? error->message : "unknown error"));
    }
    return 0;
}

} // namespace

// All the working state, shared so that queued blocks can refer to it weakly. Requests and signal
// slots hold raw pointers into it, so they are released before it goes.
struct GlobalShortcutsPortal::State : std::enable_shared_from_this<State> {
    // One portal request: the call, and the Response its request object answers with.
    struct Request {
        // A plain pointer is enough because the state owns its requests.
        State* state = nullptr;
        uint64_t id = 0;
        std::string path;
        sd_bus_slot* call = nullptr;
        // Holds the slot for the expected path and, when the portal answers with a different one,
        // a slot for that as well.
        std::vector<sd_bus_slot*> responses;
        // Set by the first Response, so a second one, on either path, is ignored.
        bool answered = false;
        std::function<void(uint32_t response, Results results)> done;

        // Releasing the slots cancels the call and the matches. Without that, the bus could call
        // back with a pointer to a destroyed request.
        ~Request() {
            sd_bus_slot_unref(call);
            for (sd_bus_slot* slot : responses) {
                sd_bus_slot_unref(slot);
            }
        }
    };
    // The bind under way, from the first request until its completion is taken. `session` stays
    // empty until the portal has created one.
    struct PendingBind {
        uint64_t generation = 0;
        std::vector<Shortcut> shortcuts;
        BindCompletion completion;
        std::string session;
    };

    std::unique_ptr<BusConnection> connection;
    // 0 means the portal cannot be used; `bind` checks this before it sends anything.
    uint32_t version = 0;
    std::string sender;
    // Shared by session tokens and request numbers, so no two of them get the same number.
    uint64_t nextToken = 0;
    std::vector<sd_bus_slot*> signalSlots;
    std::map<uint64_t, std::unique_ptr<Request>> requests;

    // The session whose shortcuts are bound now: only its signals count.
    std::string session;
    std::optional<PendingBind> pending;
    // Goes up with each bind that is sent. Each bind's callbacks carry their own number and
    // compare it with the pending one.
    uint64_t generation = 0;

    IdHandler activated;
    IdHandler deactivated;
    ShortcutsHandler changed;

    ~State() {
        // The requests and slots go here, while the connection still exists; members are destroyed
        // after this body.
        requests.clear();
        for (sd_bus_slot* slot : signalSlots) {
            sd_bus_slot_unref(slot);
        }
    }

    sd_bus* bus() const { return connection->bus(); }

    // Work and handlers run from the main queue, outside the bus's dispatch, and only while this object lives.
    void later(std::function<void(State&)> block) {
        std::weak_ptr<State> weak = weak_from_this();
        fnd::DispatchQueue::main()->async([weak, block = std::move(block)] {
            if (auto state = weak.lock()) {
                block(*state);
            }
        });
    }

    // On a new state the first bind takes number 1 for its session token, ending in "s1", and its
    // request then takes number 2, ending in "r2".
    std::string token(const char* kind) { return std::string("orvo3d_") + kind + std::to_string(++nextToken); }

    // Follows the Response at one object path without waiting for the bus to confirm. The request
    // is passed as a raw pointer, so the slot is stored in it and goes with it.
    bool followResponse(Request& request, const std::string& path) {
        sd_bus_slot* slot = nullptr;
        const int r = sd_bus_match_signal_async(bus(), &slot, kService, path.c_str(), kRequestInterface, "Response",
                                                &State::onResponse, &noteMatchInstalled, &request);
        if (r < 0) {
            return false;
        }
        request.responses.push_back(slot);
        return true;
    }

    // Calls `member` with the arguments `build` appends (it is given the handle token to put in the options) and
    // hands the Response to `done` on the main queue; a call that fails gives the failed response.
    void request(const char* member, const std::function<int(sd_bus_message*, const std::string& token)>& build,
                 std::function<void(uint32_t, Results)> done) {
        auto request = std::make_unique<Request>();
        request->state = this;
        request->id = ++nextToken;
        const std::string handleToken = "orvo3d_r" + std::to_string(request->id);
        // The portal builds the path from the sender and the token. For sender "1_42" and a token
        // ending in "r2", the path is the prefix, then "1_42/", then that token.
        request->path = kRequestPrefix + sender + "/" + handleToken;
        request->done = std::move(done);
        sd_bus_message* call = nullptr;
        // Listening before asking: the answer may come as soon as the call arrives.
        int r = followResponse(*request, request->path) ? 0 : -EIO;
        if (r >= 0) {
            r = sd_bus_message_new_method_call(bus(), &call, kService, kPath, kInterface, member);
        }
        if (r >= 0) {
            r = build(call, handleToken);
        }
        if (r >= 0) {
            r = sd_bus_call_async(bus(), &request->call, call, &State::onReply, request.get(), 0);
        }
        // Drops this function's own reference; a call that was sent is kept by the bus.
        sd_bus_message_unref(call);
        const uint64_t id = request->id;
        // Stored even after a failure, because `finish` needs the entry to find and run `done`.
        requests.emplace(id, std::move(request));
        connection->flush();
        if (r < 0) {
            fnd::Log::error("sys",
                            std::string("could not ask the shortcuts portal (") + member + "): " + busErrorText(r));
            // The failure is queued, not reported at once, so `done` does not run while the caller
            // is still inside `request`.
            later([id](State& state) { state.finish(id, kResponseFailed, {}); });
        }
    }

    // The reply carries just the path of the request object; the actual result follows in the
    // Response. A good reply therefore finishes nothing here.
    static int onReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
        auto* request = static_cast<Request*>(userdata);
        State* state = request->state;
        const sd_bus_error* error = sd_bus_message_get_error(reply);
        const char* handle = nullptr;
        if (error || sd_bus_message_read(reply, "o", &handle) < 0) {
            fnd::Log::error("sys", std::string("the shortcuts portal refused a request: ") +
                                       (error && error->message ? error->message : "unreadable answer"));
            // The number is copied instead of the pointer, since the request may be gone by the
            // time the block runs.
            const uint64_t id = request->id;
            state->later([id](State& state) { state.finish(id, kResponseFailed, {}); });
            return 0;
        }
        // An older portal picks its own request path: listen there as well.
        if (request->path != handle && !state->followResponse(*request, handle)) {
            // Nothing would hear the Response on that path, so the request is ended as failed
            // instead of waiting without end.
            const uint64_t id = request->id;
            state->later([id](State& state) { state.finish(id, kResponseFailed, {}); });
        }
        return 0;
    }

    // Takes the result of a request from its signal. The request itself is removed later, from the
    // main queue, since releasing its slots here would happen inside the callback of one of them.
    static int onResponse(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto* request = static_cast<Request*>(userdata);
        if (request->answered) {
            return 0;
        }
        request->answered = true;
        uint32_t response = kResponseFailed;
        Results results;
        if (sd_bus_message_read(message, "u", &response) < 0 || readResults(message, results) < 0) {
            // A response that cannot be read in full counts as failed, and whatever was read
            // before the error is dropped.
            response = kResponseFailed;
            results = {};
        }
        const uint64_t id = request->id;
        request->state->later(
            [id, response, results = std::move(results)](State& state) { state.finish(id, response, results); });
        return 0;
    }

    // Ends a request by number. A number no longer in the map is ignored, so a request reported
    // twice, for example by a failed reply and a Response, calls `done` once.
    void finish(uint64_t id, uint32_t response, Results results) {
        auto found = requests.find(id);
        if (found == requests.end()) {
            return;
        }
        auto done = std::move(found->second->done);
        // Erased before `done` runs, because `done` may start another request and so change the
        // map. `sessionCreated` does this when it goes on to bind.
        requests.erase(found);
        if (done) {
            done(response, std::move(results));
        }
    }

    void closeSession(const std::string& path) {
        // No reply is awaited, so closing a session that has already ended does no harm here.
        sd_bus_call_method_async(bus(), nullptr, kService, path.c_str(), kSessionInterface, "Close", nullptr, nullptr,
                                 "");
        connection->flush();
    }

    // The bind under way is given up: its session is closed and its caller told.
    void supersede() {
        if (!pending) {
            return;
        }
        // Still empty when the portal has not answered yet. In that case `sessionCreated` closes
        // the session when it arrives and finds its bind given up.
        if (!pending->session.empty()) {
            closeSession(pending->session);
        }
        auto completion = std::move(pending->completion);
        pending.reset();
        if (completion) {
            // Queued so that the old caller hears of it after the new bind has been set up, not in
            // the middle of it.
            later([completion = std::move(completion)](State&) { completion(false, {}); });
        }
    }

    // The path is cleared at once, so signals of this session that are still queued no longer
    // match and are dropped.
    void closeCurrent() {
        if (!session.empty()) {
            closeSession(session);
            session.clear();
        }
    }

    // Needs a pending bind. It is cleared before the completion runs, so the completion can start
    // a new bind without giving up the one it is being told about.
    void finishBind(bool ok, std::vector<Shortcut> bound) {
        auto completion = std::move(pending->completion);
        pending.reset();
        if (completion) {
            completion(ok, std::move(bound));
        }
    }

    // Replaces whatever was bound or being bound; the old shortcuts are gone even if the new bind
    // fails. The completion is called later from the main queue, with false when the portal is
    // unavailable, refuses or is overtaken by another bind.
    void bind(std::vector<Shortcut> shortcuts, BindCompletion completion) {
        supersede();
        closeCurrent();
        // With version 0 there may be no connection at all. The two calls above do nothing then,
        // since neither a pending bind nor a session can exist without a usable portal.
        if (version < 1) {
            later([completion = std::move(completion)](State&) {
                if (completion) {
                    completion(false, {});
                }
            });
            return;
        }
        // If one bind has number 1 and another follows with 2 before the first is answered, the
        // late answer carries 1, does not match the pending 2 and is discarded.
        const uint64_t bindGeneration = ++generation;
        pending = PendingBind{bindGeneration, std::move(shortcuts), std::move(completion), {}};
        const std::string sessionToken = token("s");
        // The function that fills the call may refer to locals because `request` runs it before
        // returning. The one that takes the response runs later, so it holds its number by value.
        request(
            "CreateSession",
            [&](sd_bus_message* call, const std::string& handleToken) {
                int r = sd_bus_message_open_container(call, 'a', "{sv}");
                if (r >= 0) {
                    r = appendOption(call, "handle_token", handleToken);
                }
                if (r >= 0) {
                    r = appendOption(call, "session_handle_token", sessionToken);
                }
                return r < 0 ? r : sd_bus_message_close_container(call);
            },
            [this, bindGeneration](uint32_t response, Results results) {
                sessionCreated(bindGeneration, response, std::move(results));
            });
    }

    // The second half of a bind: checks that it is still wanted, then sends the shortcuts to the
    // new session.
    void sessionCreated(uint64_t bindGeneration, uint32_t response, Results results) {
        const bool current = pending && pending->generation == bindGeneration;
        if (!current) {
            // No state refers to this session, so it has to be closed here or it would stay open
            // in the portal.
            if (response == 0 && !results.sessionHandle.empty()) {
                closeSession(results.sessionHandle); // made for a bind given up since
            }
            return;
        }
        if (response != 0 || results.sessionHandle.empty()) {
            fnd::Log::error("sys", "the shortcuts portal made no session (response " + std::to_string(response) + ")");
            finishBind(false, {});
            return;
        }
        // Noted before the next request, so that giving up the bind from now on also closes the
        // session.
        pending->session = results.sessionHandle;
        const std::string sessionPath = pending->session;
        const std::vector<Shortcut> shortcuts = pending->shortcuts;
        request(
            "BindShortcuts",
            [&](sd_bus_message* call, const std::string& handleToken) {
                int r = sd_bus_message_append(call, "o", sessionPath.c_str());
                if (r >= 0) {
                    r = sd_bus_message_open_container(call, 'a', "(sa{sv})");
                }
                // Each shortcut is a structure of its id and a dictionary of options. The
                // containers must be closed in the reverse order of opening: dictionary,
                // structure, then the array around them all.
                for (const Shortcut& shortcut : shortcuts) {
                    if (r >= 0) {
                        r = sd_bus_message_open_container(call, 'r', "sa{sv}");
                    }
                    if (r >= 0) {
                        r = sd_bus_message_append(call, "s", shortcut.id.c_str());
                    }
                    if (r >= 0) {
                        r = sd_bus_message_open_container(call, 'a', "{sv}");
                    }
                    if (r >= 0) {
                        r = appendOption(call, "description", shortcut.description);
                    }
                    // Left out when empty, so the portal does not receive an empty trigger as a
                    // preference.
                    if (r >= 0 && !shortcut.preferredTrigger.empty()) {
                        r = appendOption(call, "preferred_trigger", shortcut.preferredTrigger);
                    }
                    if (r >= 0) {
                        r = sd_bus_message_close_container(call);
                    }
                    if (r >= 0) {
                        r = sd_bus_message_close_container(call);
                    }
                }
                if (r >= 0) {
                    r = sd_bus_message_close_container(call);
                }
                // No parent window: the portal's dialog, where it shows one, stands on its own.
                if (r >= 0) {
                    r = sd_bus_message_append(call, "s", "");
                }
                if (r >= 0) {
                    r = sd_bus_message_open_container(call, 'a', "{sv}");
                }
                if (r >= 0) {
                    r = appendOption(call, "handle_token", handleToken);
                }
                return r < 0 ? r : sd_bus_message_close_container(call);
            },
            [this, bindGeneration](uint32_t response, Results results) {
                bound(bindGeneration, response, std::move(results));
            });
    }

    // The last step of a bind. Until here the session was just pending, and its signals were
    // ignored.
    void bound(uint64_t bindGeneration, uint32_t response, Results results) {
        if (!pending || pending->generation != bindGeneration) {
            return; // given up since; `supersede` closed its session
        }
        if (response != 0) {
            fnd::Log::error("sys", "the shortcuts portal bound nothing (response " + std::to_string(response) + ")");
            // The session exists although nothing was bound in it, so it is closed instead of
            // being left behind.
            closeSession(pending->session);
            finishBind(false, {});
            return;
        }
        // Set before the completion runs, so the completion can already call `list` and get this
        // session.
        session = pending->session;
        finishBind(true, std::move(results.shortcuts));
    }

    // Asks the portal for the current session's shortcuts. An empty list can mean no session, a
    // failed request or no shortcuts; the completion cannot tell these apart.
    void list(ListCompletion completion) {
        if (session.empty()) {
            // Queued even though the answer is known, so the completion runs after this call has
            // returned, as it does when the portal is asked.
            later([completion = std::move(completion)](State&) {
                if (completion) {
                    completion({});
                }
            });
            return;
        }
        const std::string sessionPath = session;
        request(
            "ListShortcuts",
            [&](sd_bus_message* call, const std::string& handleToken) {
                int r = sd_bus_message_append(call, "o", sessionPath.c_str());
                if (r >= 0) {
                    r = sd_bus_message_open_container(call, 'a', "{sv}");
                }
                if (r >= 0) {
                    r = appendOption(call, "handle_token", handleToken);
                }
                return r < 0 ? r : sd_bus_message_close_container(call);
            },
            [completion = std::move(completion)](uint32_t response, Results results) {
                if (completion) {
                    completion(response == 0 ? std::move(results.shortcuts) : std::vector<Shortcut>{});
                }
            });
    }

    static int onActivation(sd_bus_message* message, void* userdata, sd_bus_error*) {
        // One callback serves both signals, so the member name decides which handler is meant.
        const bool activated = std::string(sd_bus_message_get_member(message)) == "Activated";
        const char* sessionPath = nullptr;
        const char* id = nullptr;
        // Just the session and the shortcut id are read; any further arguments are left unread.
        // Both strings belong to the message and are copied for the block below.
        if (sd_bus_message_read(message, "os", &sessionPath, &id) < 0) {
            return 0;
        }
        static_cast<State*>(userdata)->later(
            [activated, sessionPath = std::string(sessionPath), id = std::string(id)](State& state) {
                const IdHandler& handler = activated ? state.activated : state.deactivated;
                // Compared when the block runs, not when the signal arrives, so an activation is
                // dropped if its session was closed or replaced in between.
                if (sessionPath == state.session && !state.session.empty() && handler) {
                    handler(id);
                }
            });
        return 0;
    }

    // The signal brings the complete new list, which is handed on as it is. Nothing is stored
    // here, so `list` asks the portal again each time.
    static int onShortcutsChanged(sd_bus_message* message, void* userdata, sd_bus_error*) {
        const char* sessionPath = nullptr;
        std::vector<Shortcut> shortcuts;
        // The list follows the session path in the message, so the two must be read in this order.
        if (sd_bus_message_read(message, "o", &sessionPath) < 0 || readShortcuts(message, shortcuts) < 0) {
            return 0;
        }
        static_cast<State*>(userdata)->later(
            [sessionPath = std::string(sessionPath), shortcuts = std::move(shortcuts)](State& state) mutable {
                if (sessionPath == state.session && !state.session.empty() && state.changed) {
                    state.changed(std::move(shortcuts));
                }
            });
        return 0;
    }

    // The desktop may end a session itself; its shortcuts are gone then.
    static int onSessionClosed(sd_bus_message* message, void* userdata, sd_bus_error*) {
        // The signal is followed on any path, so the path of the message tells which session
        // ended.
        const char* path = sd_bus_message_get_path(message);
        static_cast<State*>(userdata)->later([path = std::string(path ? path : "")](State& state) {
            if (!path.empty() && path == state.session) {
                // Cleared without asking the portal to close it, since it has already ended.
                // Afterwards `list` gives an empty list until the next bind succeeds.
                state.session.clear();
            }
        });
        return 0;
    }

    // Stops at the first match that cannot be requested and returns false, which leaves the portal
    // unavailable. Slots stored before that stay until the state is destroyed.
    bool followSignals() {
        const std::pair<const char*, sd_bus_message_handler_t> signals[] = {
            {"Activated", &State::onActivation},
            {"Deactivated", &State::onActivation},
            {"ShortcutsChanged", &State::onShortcutsChanged}};
        for (const auto& [member, handler] : signals) {
            sd_bus_slot* slot = nullptr;
            if (sd_bus_match_signal_async(bus(), &slot, kService, kPath, kInterface, member, handler,
                                          &noteMatchInstalled, this) < 0) {
                return false;
            }
            signalSlots.push_back(slot);
        }
        sd_bus_slot* slot = nullptr;
        // A null path matches every object of the service, because the paths of sessions are not
        // known yet.
        if (sd_bus_match_signal_async(bus(), &slot, kService, nullptr, kSessionInterface, "Closed",
                                      &State::onSessionClosed, &noteMatchInstalled, this) < 0) {
            return false;
        }
        signalSlots.push_back(slot);
        return true;
    }

    // Asks for the interface version and waits for the answer. A failure gives 0 and its reason in
    // `why`, so callers need no separate error check.
    uint32_t readVersion(std::string& why) {
        sd_bus_message* call = nullptr;
        sd_bus_message* reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        uint32_t value = 0;
        int r = sd_bus_message_new_method_call(bus(), &call, kService, kPath, "org.freedesktop.DBus.Properties", "Get");
        if (r >= 0) {
            r = sd_bus_message_append(call, "ss", kInterface, "version");
        }
        if (r >= 0) {
            // This blocks the caller for up to 3 seconds.
            r = sd_bus_call(bus(), call, kVersionTimeoutUsec, &error, &reply);
        }
        if (r >= 0) {
            r = sd_bus_message_read(reply, "v", "u", &value);
        }
        if (r < 0) {
            // Copied before the error is freed below. The bus's own message is preferred, with the
            // text for the error number as a fallback.
            why = error.message ? error.message : busErrorText(r);
            value = 0;
        }
        sd_bus_message_unref(call);
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return value;
    }
};

GlobalShortcutsPortal::GlobalShortcutsPortal(std::shared_ptr<State> state) : state_(std::move(state)) {}

// A block that is running holds the state, so the state may outlive this object for a moment. That
// is why the handlers and requests are cleared here and not left to the state's destructor.
GlobalShortcutsPortal::~GlobalShortcutsPortal() {
    // Nothing is called back once the owner is gone, even from a handler that is running now.
    state_->activated = nullptr;
    state_->deactivated = nullptr;
    state_->changed = nullptr;
    // Destroying the requests cancels their calls, so no answer arrives for them any more.
    state_->requests.clear();
    // There is no connection when opening the bus failed, and then there is no session to close
    // either.
    if (state_->connection) {
        if (state_->pending && !state_->pending->session.empty()) {
            state_->closeSession(state_->pending->session);
        }
        // The completion of a bind under way is dropped without being called, unlike in `close`.
        state_->pending.reset();
        state_->closeCurrent();
    }
}

// Gives an object in each case. When the bus or the portal cannot be used, its version stays 0,
// `bind` reports false and `list` reports an empty list.
std::unique_ptr<GlobalShortcutsPortal> GlobalShortcutsPortal::open(const std::string& busAddress) {
    auto state = std::make_shared<State>();
    // The object shares the state, so what is filled in below shows in it too, and each return can
    // hand it out.
    std::unique_ptr<GlobalShortcutsPortal> portal(new GlobalShortcutsPortal(state));
    auto connection = BusConnection::open(BusConnection::Kind::Session, busAddress);
    if (!connection) {
        fnd::Log::info("sys", "no global shortcuts: " + connection.error().localizedDescription());
        return portal;
    }
    state->connection = std::move(*connection);
    state->sender = senderPart(state->bus());
    std::string why;
    const uint32_t version = state->readVersion(why);
    if (version < 1) {
        fnd::Log::info("sys", "the desktop has no global shortcuts portal: " + why);
    } else if (state->sender.empty() || !state->followSignals()) {
        fnd::Log::error("sys", "could not follow the global shortcuts portal");
    } else {
        // Set last, once the signals are being followed, so an available portal is one whose
        // activations can be heard.
        state->version = version;
    }
    state->connection->flush();
    return portal;
}

uint32_t GlobalShortcutsPortal::version() const {
    return state_->version;
}

bool GlobalShortcutsPortal::available() const {
    return state_->version >= 1;
}

void GlobalShortcutsPortal::bind(std::vector<Shortcut> shortcuts, BindCompletion completion) {
    state_->bind(std::move(shortcuts), std::move(completion));
}

void GlobalShortcutsPortal::list(ListCompletion completion) {
    state_->list(std::move(completion));
}

// Gives up the bind under way and closes the current session, but keeps the handlers and the
// connection, so `bind` can be called again. The caller of a bind given up here is told false.
void GlobalShortcutsPortal::close() {
    if (state_->connection) {
        state_->supersede();
        state_->closeCurrent();
    }
}

// The handler is looked up when a queued signal is processed, so replacing it also affects signals
// already waiting. An empty function turns the reports off.
void GlobalShortcutsPortal::setActivated(IdHandler handler) {
    state_->activated = std::move(handler);
}

void GlobalShortcutsPortal::setDeactivated(IdHandler handler) {
    state_->deactivated = std::move(handler);
}

// Called for the bound session's changes; the list a bind returns goes to its completion instead.
void GlobalShortcutsPortal::setShortcutsChanged(ShortcutsHandler handler) {
    state_->changed = std::move(handler);
}

} // namespace sys
