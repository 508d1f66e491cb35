/*
 * Follows the media players on the session bus through their org.mpris.MediaPlayer2 names and
 * sends them commands. Starting subscribes to name and property changes, then lists the names
 * already present. A name is resolved to its owner, then to its process, then read for its
 * properties, and only after that does it enter the published list; later signals update or remove
 * it. The working state belongs to the main thread, while readers take an immutable snapshot
 * guarded by a mutex. Commands go to a listed player's connection under a deadline, and their
 * outcome is delivered through the main queue.
 */
#include "platform/system/MediaPlayers.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/system/AutomationPermission.h"
#include "platform/system/BusConnection.h"
#include "platform/system/MediaPlayersProperties.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <unistd.h>

namespace sys {
namespace {

// Ends with a dot, unlike kRootInterface, which is the same text without it: one is matched
// against bus names, the other names an interface.
constexpr const char* kNamePrefix = "org.mpris.MediaPlayer2.";
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kBusService = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
// A player that does not answer within this is treated as having refused.
constexpr uint64_t kCallTimeoutMicroseconds = 1'000'000;

// arg0namespace also matches the bare name org.mpris.MediaPlayer2, so the handler still filters
// with isPlayerName.
constexpr const char* kNameChangesRule = "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                                         "member='NameOwnerChanged',arg0namespace='org.mpris.MediaPlayer2'";
// Here arg0 is the interface whose properties changed, so the root and the Player interface both
// match. The rule names no sender, so the handler has to find the entry by the sender's connection
// name.
constexpr const char* kPropertyChangesRule =
    "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
    "path='/org/mpris/MediaPlayer2',arg0namespace='org.mpris.MediaPlayer2'";

bool isPlayerName(std::string_view name) {
    // Something must follow the prefix: "org.mpris.MediaPlayer2.demo" passes, while
    // "org.mpris.MediaPlayer2." is exactly as long as the prefix and fails.
    return name.size() > std::string_view(kNamePrefix).size() && name.starts_with(kNamePrefix);
}

fnd::Error failure(int code, const std::string& description) {
    return fnd::Error::make("sys.players", code, description);
}

// Turns a bus error into one of ours. The code is the errno that sd-bus maps the error to, or EIO
// if it gives none, so a failure never carries code 0. The text prefers the message sent with the
// error.
fnd::Error callFailure(const std::string& what, const sd_bus_error* error) {
    const int code = sd_bus_error_get_errno(error);
    return failure(code > 0 ? code : EIO,
                   what + ": " + (error && error->message ? error->message : busErrorText(code > 0 ? code : EIO)));
}

} // namespace

// Held by a shared_ptr so that queued blocks, timers and calls can keep weak references and do
// nothing once it is gone. Only `list` has a lock; `entries` and `calls` have none, so whatever
// reaches them has to run on the main thread.
struct MediaPlayers::State : std::enable_shared_from_this<State> {
    // What is known of one bus name under one owner. When the owner changes the entry is replaced,
    // not updated, so nothing read from the old connection survives.
    struct Entry {
        Player player;
        // Taken from nextOrder when the entry is made, and used to sort the list, because the map
        // itself is ordered by name.
        uint64_t order = 0;
        // Set once the process question is answered, even by an error; until then it cannot be
        // told whether the entry is our own.
        bool processKnown = false;
        // Owned by this process: followed so that its leaving is noticed, never listed.
        bool own = false;
        // First answers of GetAll still awaited: a player is listed with its properties, never half-read. Later
        // readings leave it listed with what it had.
        int firstReads = 0;
        bool listed() const { return processKnown && !own && firstReads == 0; }
    };

    // One call in flight, until its answer or its deadline, whichever comes first. The deadline is kept here on the
    // run loop: the connection wakes only for traffic, so a call to a player that hangs would otherwise wait for
    // the next message anyone sends.
    struct Call {
        using Answered = std::function<void(State& state, sd_bus_message* reply, const sd_bus_error* error)>;
        std::weak_ptr<State> state;
        // The key in `calls`. The deadline carries this number instead of a pointer, so one that
        // fires after the call has ended looks up a missing key and does nothing.
        uint64_t number = 0;
        Answered answered;
        sd_bus_slot* slot = nullptr;
        uint64_t deadline = 0;
        ~Call() { sd_bus_slot_unref(slot); }
    };

    Options options;
    pid_t ownProcess = 0;
    // Borrowed, not owned: it has to outlive this State.
    AutomationPermission* permission = nullptr;
    std::unique_ptr<BusConnection> connection;
    // After the connection: calls let go of their slots before it closes.
    std::map<uint64_t, std::unique_ptr<Call>> calls;
    uint64_t nextCall = 1;
    std::vector<sd_bus_slot*> slots;
    // Keyed by bus name. The transparent comparison lets listedEntry search with a string_view
    // without building a string.
    std::map<std::string, Entry, std::less<>> entries;
    uint64_t nextOrder = 1;
    std::function<void()> changeHandler;
    // True from the first publish until the queued block runs, so that several publishes share one
    // notification.
    bool changeQueued = false;

    mutable std::mutex listMutex;
    List list = std::make_shared<const std::vector<Player>>();

    ~State() {
        // Takes the pending deadlines off the run loop. The match slots are released here as well,
        // before the connection member is destroyed, since their callbacks hold a bare pointer to
        // this State.
        for (const auto& [number, call] : calls) {
            fnd::RunLoop::main().cancelPerform(call->deadline);
        }
        for (sd_bus_slot* slot : slots) {
            sd_bus_slot_unref(slot);
        }
    }

    sd_bus* bus() const { return connection->bus(); }

    // Runs `block` later on the main queue, and only if this State still exists by then.
    // Completions pass through here, so one still queued when the State goes is dropped without
    // being called.
    template <typename Block> void onMain(Block block) {
        std::weak_ptr<State> weak = weak_from_this();
        fnd::DispatchQueue::main()->async([weak, block = std::move(block)]() mutable {
            if (auto state = weak.lock()) {
                block(*state);
            }
        });
    }

    // Never calls the completion directly: even a failure known at once arrives after the caller
    // has returned. An empty completion is allowed and ignored.
    void answer(Completion completion, fnd::Status status) {
        if (completion) {
            onMain([completion = std::move(completion), status = std::move(status)](State&) { completion(status); });
        }
    }

    // Sends `message` (consumed) and runs `answered` on the main thread with the reply or its error.
    int send(sd_bus_message* message, Call::Answered answered) {
        // On the heap because its address is handed to sd-bus as userdata and must stay the same
        // when ownership moves into `calls`.
        auto call = std::make_unique<Call>();
        call->state = weak_from_this();
        call->number = nextCall++;
        call->answered = std::move(answered);
        const int r =
            sd_bus_call_async(bus(), &call->slot, message, &State::onReply, call.get(), kCallTimeoutMicroseconds);
        // The reference held here is given up whether or not the call was sent, so callers must
        // not touch the message afterwards.
        sd_bus_message_unref(message);
        // `answered` does not run in this case. A caller that owes someone an outcome, or has
        // counted the call, must act on the negative result itself.
        if (r < 0) {
            return r;
        }
        std::weak_ptr<State> weak = weak_from_this();
        // The same limit in seconds: 1,000,000 / 1e6 = 1.0.
        call->deadline = fnd::RunLoop::main().performAfterDelay(
            kCallTimeoutMicroseconds / 1e6,
            [weak, number = call->number] {
                if (auto state = weak.lock()) {
                    const sd_bus_error timedOut =
                        SD_BUS_ERROR_MAKE_CONST(SD_BUS_ERROR_TIMEOUT, "the media player did not answer in time");
                    state->finish(number, nullptr, &timedOut);
                }
            },
            {fnd::kRunLoopCommonModes});
        calls.emplace(call->number, std::move(call));
        connection->flush();
        return 0;
    }

    // Answers a call once: its reply, its error or its deadline, whichever came first. Dropping the call drops its
    // slot, so a reply after the deadline finds no one.
    void finish(uint64_t number, sd_bus_message* reply, const sd_bus_error* error) {
        // Not found means that the call was already answered by the other route, reply or
        // deadline.
        auto found = calls.find(number);
        if (found == calls.end()) {
            return;
        }
        // Taken out of the map before the handler runs, because handlers send further calls and so
        // change `calls`. The local pointer keeps the handler and the slot alive until it returns.
        std::unique_ptr<Call> call = std::move(found->second);
        calls.erase(found);
        fnd::RunLoop::main().cancelPerform(call->deadline);
        call->answered(*this, reply, error);
    }

    static int onReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
        Call& call = *static_cast<Call*>(userdata);
        // Locking keeps the State alive while the answer is handled. The number goes by value,
        // since finish destroys the Call that `call` refers to.
        if (auto state = call.state.lock()) {
            state->finish(call.number, reply, sd_bus_message_get_error(reply));
        }
        return 0;
    }

    // Gives a message that the caller owns, or null. The callers' failure paths can unref it
    // either way, as sd_bus_message_unref accepts null.
    sd_bus_message* newCall(const char* destination, const char* path, const char* interface, const char* member) {
        sd_bus_message* message = nullptr;
        return sd_bus_message_new_method_call(bus(), &message, destination, path, interface, member) >= 0 ? message
                                                                                                          : nullptr;
    }

    // The list readers see is rebuilt whole, and the change handler told once per turn of the main queue.
    void publish() {
        std::vector<const Entry*> shown;
        for (const auto& [name, entry] : entries) {
            if (entry.listed()) {
                shown.push_back(&entry);
            }
        }
        std::sort(shown.begin(), shown.end(), [](const Entry* a, const Entry* b) { return a->order < b->order; });
        auto players = std::make_shared<std::vector<Player>>();
        players->reserve(shown.size());
        for (const Entry* entry : shown) {
            players->push_back(entry->player);
        }
        {
            // Only the pointer is swapped under the lock. The old vector is not modified, so a
            // reader still holding it goes on with a consistent older list.
            std::lock_guard lock(listMutex);
            list = std::move(players);
        }
        // Three publishes before the queue runs queue one block, and the handler then sees the
        // result of all three.
        if (!changeQueued) {
            changeQueued = true;
            onMain([](State& state) {
                // Cleared before the handler runs, so that a publish made from inside the handler
                // queues a new notification.
                state.changeQueued = false;
                if (state.changeHandler) {
                    state.changeHandler();
                }
            });
        }
    }

    // Finds the players that were running before the subscription. ListNames gives names without
    // owners, so each player name needs a further call through askOwner.
    void listNames() {
        sd_bus_message* message = newCall(kBusService, kBusPath, kBusService, "ListNames");
        if (!message) {
            return;
        }
        send(message, [](State& state, sd_bus_message* reply, const sd_bus_error* error) {
            char** names = nullptr;
            if (error || sd_bus_message_read_strv(reply, &names) < 0) {
                fnd::Log::error("sys", "could not list the media players on the bus");
                return;
            }
            for (char** name = names; *name; ++name) {
                if (isPlayerName(*name)) {
                    state.askOwner(*name);
                }
                // sd_bus_message_read_strv hands over both the strings and the array, so names
                // that are not players must be freed too.
                free(*name);
            }
            free(names);
        });
    }

    // Resolves a well-known name to the unique name of the connection holding it, such as ":1.42".
    // That is what identifies a player from here on.
    void askOwner(const std::string& name) {
        sd_bus_message* message = newCall(kBusService, kBusPath, kBusService, "GetNameOwner");
        if (!message || sd_bus_message_append(message, "s", name.c_str()) < 0) {
            sd_bus_message_unref(message);
            return;
        }
        send(message, [name](State& state, sd_bus_message* reply, const sd_bus_error* error) {
            const char* owner = nullptr;
            // No owner any more: the name left between the listing and now.
            if (!error && sd_bus_message_read(reply, "s", &owner) >= 0) {
                state.appeared(name, owner);
            }
        });
    }

    void appeared(const std::string& name, const std::string& owner) {
        auto found = entries.find(name);
        // Listing and signal can both report the same player. The second report finds the same
        // owner and stops here, so the properties are not read twice.
        if (found != entries.end() && found->second.player.owner == owner) {
            return;
        }
        // Another connection took over the name. The old player leaves the list at once, and the
        // new one gets a fresh order: if it had 3 and nextOrder is 7, it moves to the end with 7.
        if (found != entries.end()) {
            entries.erase(found);
            publish();
        }
        // Not listed yet, as processKnown is still false; the answer below moves it on.
        Entry& entry = entries[name];
        entry.player.busName = name;
        entry.player.owner = owner;
        entry.order = nextOrder++;
        sd_bus_message* message = newCall(kBusService, kBusPath, kBusService, "GetConnectionUnixProcessID");
        if (!message || sd_bus_message_append(message, "s", owner.c_str()) < 0) {
            sd_bus_message_unref(message);
            return;
        }
        send(message, [name, owner](State& state, sd_bus_message* reply, const sd_bus_error* error) {
            Entry* entry = state.current(name, owner);
            if (!entry) {
                return;
            }
            uint32_t pid = 0;
            if (!error && sd_bus_message_read(reply, "u", &pid) >= 0) {
                entry->player.processIdentifier = static_cast<pid_t>(pid);
            }
            // Also set when the process could not be read: the player is then treated as someone
            // else's and can still be listed.
            entry->processKnown = true;
            // An ownProcess of 0 turns this check off, so no entry counts as our own.
            entry->own = state.ownProcess != 0 && entry->player.processIdentifier == state.ownProcess;
            if (!entry->own) {
                // Both reads are counted before either answer can arrive, so firstReads goes 2, 1,
                // 0 and the player appears only after the second answer.
                state.readAll(*entry, kRootInterface, true);
                state.readAll(*entry, kPlayerInterface, true);
            }
            // Lists the player right away if neither read could be sent, as firstReads is then
            // still 0. Otherwise the answers to the reads publish it.
            state.publish();
        });
    }

    // The entry for `name` while `owner` still holds it: answers for an owner that left are dropped.
    Entry* current(const std::string& name, const std::string& owner) {
        auto found = entries.find(name);
        return found != entries.end() && found->second.player.owner == owner ? &found->second : nullptr;
    }

    // Asks for all properties of one interface. `first` marks the readings that hold back listing;
    // a reread passes false and leaves the count alone. The question goes to the owner's
    // connection, not the name, so a successor cannot answer it.
    void readAll(Entry& entry, const char* interface, bool first) {
        sd_bus_message* message = newCall(entry.player.owner.c_str(), kPath, kPropertiesInterface, "GetAll");
        if (!message || sd_bus_message_append(message, "s", interface) < 0) {
            sd_bus_message_unref(message);
            return;
        }
        entry.firstReads += first ? 1 : 0;
        // Copies, because the entry may be erased or replaced before the answer comes. The handler
        // finds it again through current.
        const std::string name = entry.player.busName;
        const std::string owner = entry.player.owner;
        const std::string from = interface;
        const int r =
            send(message, [name, owner, from, first](State& state, sd_bus_message* reply, const sd_bus_error* error) {
                Entry* entry = state.current(name, owner);
                if (!entry) {
                    return;
                }
                MediaPlayersProperties::Changes properties;
                if (!error && MediaPlayersProperties::readMap(reply, properties)) {
                    for (const auto& [property, value] : properties) {
                        MediaPlayersProperties::apply(entry->player, from, property, value);
                    }
                } else {
                    // Listed all the same, with what is known: a player that cannot answer is still running.
                    fnd::Log::debug("sys", "the media player " + name + " did not give its properties");
                }
                entry->firstReads -= first ? 1 : 0;
                state.publish();
            });
        // No answer will come to lower the count, so it is taken back here; otherwise the player
        // would stay hidden.
        if (r < 0) {
            entry.firstReads -= first ? 1 : 0;
        }
    }

    static int onNameOwnerChanged(sd_bus_message* message, void* userdata, sd_bus_error*) {
        const char* name = nullptr;
        const char* oldOwner = nullptr;
        const char* newOwner = nullptr;
        if (sd_bus_message_read(message, "sss", &name, &oldOwner, &newOwner) < 0 || !isPlayerName(name)) {
            return 0;
        }
        State& state = *static_cast<State*>(userdata);
        // An empty new owner means that the name was released. Any other value is a new name or a
        // takeover, and appeared tells these apart.
        if (*newOwner == '\0') {
            // Publishes only if the name was known, so the handler is not woken for a name that
            // had no entry.
            if (state.entries.erase(name) > 0) {
                state.publish();
            }
        } else {
            state.appeared(name, newOwner);
        }
        return 0;
    }

    static int onPropertiesChanged(sd_bus_message* message, void* userdata, sd_bus_error*) {
        State& state = *static_cast<State*>(userdata);
        const char* sender = sd_bus_message_get_sender(message);
        const char* interface = nullptr;
        MediaPlayersProperties::Changes changes;
        char** invalidated = nullptr;
        // The three parts must be read in this order, since each read moves the message on:
        // interface name, changed values, then names announced without a value.
        if (!sender || sd_bus_message_read(message, "s", &interface) < 0 ||
            !MediaPlayersProperties::readMap(message, changes) || sd_bus_message_read_strv(message, &invalidated) < 0) {
            return 0;
        }
        // Worked out before the strings are freed. A null array and an empty one both mean that
        // nothing has to be read again.
        const bool reread = invalidated && *invalidated;
        for (char** name = invalidated; name && *name; ++name) {
            free(*name);
        }
        free(invalidated);
        bool changed = false;
        // Goes through all entries without stopping at a match, because one connection can hold
        // several player names.
        for (auto& [name, entry] : state.entries) {
            if (entry.player.owner != sender || entry.own) {
                continue;
            }
            for (const auto& [property, value] : changes) {
                // apply stands first so that it runs for every property. With `changed` on the
                // left, the first change would short-circuit and skip the rest.
                changed = MediaPlayersProperties::apply(entry.player, interface, property, value) || changed;
            }
            // Values announced only as changed are read again, all at once.
            if (reread &&
                (std::string_view(interface) == kRootInterface || std::string_view(interface) == kPlayerInterface)) {
                // Sending does not alter `entries`, so the loop may go on. The new values are
                // published when the answer comes, not by this pass.
                state.readAll(entry, interface, false);
            }
        }
        if (changed) {
            state.publish();
        }
        return 0;
    }

    // The lock covers only the copying of the pointer. The vector behind it is const, so the
    // caller can read it for as long as it likes without the lock.
    List players() const {
        std::lock_guard lock(listMutex);
        return list;
    }

    std::optional<Player> playerForDesktopEntry(std::string_view desktopId) const {
        const List shown = players();
        for (const Player& player : *shown) {
            // An empty id matches nothing, so it cannot pick a player that has no desktop entry.
            // If several share an id, the one followed longest wins, as the list is in order of
            // appearance.
            if (!desktopId.empty() && player.desktopEntry == desktopId) {
                return player;
            }
        }
        return std::nullopt;
    }

    // The pointer refers into `entries` and is good only until that map changes, so it should be
    // used at once and not kept.
    const Entry* listedEntry(std::string_view busName) const {
        auto found = entries.find(busName);
        return found != entries.end() && found->second.listed() ? &found->second : nullptr;
    }

    // A call to a listed player, answered with its outcome.
    void command(std::string_view busName, const char* interface, const char* member,
                 const std::function<int(sd_bus_message*)>& arguments, Completion completion) {
        // Looks in `entries`, not in the snapshot, so a player that has just left is refused even
        // if a reader still sees it in an older list.
        const Entry* entry = listedEntry(busName);
        if (!entry) {
            answer(std::move(completion), failure(ENOENT, "no media player is running as " + std::string(busName)));
            return;
        }
        // To the connection that was listed, so that a player started later under the same name is not driven.
        sd_bus_message* message = newCall(entry->player.owner.c_str(), kPath, interface, member);
        if (!message || (arguments && arguments(message) < 0)) {
            sd_bus_message_unref(message);
            answer(std::move(completion), failure(EINVAL, std::string("could not write ") + member));
            return;
        }
        const std::string what = std::string(member) + " to " + std::string(busName);
        // Captures a copy of the completion. If sending fails this handler never runs, and the
        // original is still needed to report the failure below.
        const int r = send(message, [completion, what](State& state, sd_bus_message*, const sd_bus_error* error) {
            state.answer(completion, error ? fnd::Status(callFailure(what, error)) : fnd::Status::success());
        });
        // sd-bus returns negative errno values, so -r is the positive code that the error carries.
        if (r < 0) {
            answer(std::move(completion), failure(-r, "could not send " + what + ": " + busErrorText(r)));
        }
    }

    void setProperty(std::string_view busName, const char* property, double value, Completion completion) {
        command(
            busName, kPropertiesInterface, "Set",
            [property, value](sd_bus_message* message) {
                // Set takes its value as a variant: "v" is followed by the type "d" and then the
                // double itself.
                return sd_bus_message_append(message, "ssv", kPlayerInterface, property, "d", value);
            },
            std::move(completion));
    }
};

MediaPlayers::MediaPlayers(std::shared_ptr<State> state) : state_(std::move(state)) {}
// The calls, deadlines and queued blocks refer to the State only weakly, so dropping this
// reference ends it along with any answers still owed.
MediaPlayers::~MediaPlayers() = default;

fnd::Expected<std::unique_ptr<MediaPlayers>> MediaPlayers::start(Options options) {
    auto connection = BusConnection::open(BusConnection::Kind::Session, options.sessionBusAddress);
    if (!connection) {
        return connection.error();
    }
    auto state = std::make_shared<State>();
    // This and the permission are read from `options` before it is moved into the State below.
    state->ownProcess = options.ownProcess.value_or(getpid());
    state->permission = options.permission ? options.permission : &AutomationPermission::shared();
    state->options = std::move(options);
    state->connection = std::move(*connection);
    const std::pair<const char*, sd_bus_message_handler_t> rules[] = {
        {kNameChangesRule, &State::onNameOwnerChanged}, {kPropertyChangesRule, &State::onPropertiesChanged}};
    for (const auto& [rule, handler] : rules) {
        sd_bus_slot* slot = nullptr;
        // The State is passed as a bare pointer, which holds because its destructor releases these
        // slots. If the second rule fails, returning destroys the State and with it the first
        // rule.
        const int r = sd_bus_add_match(state->bus(), &slot, rule, handler, state.get());
        if (r < 0) {
            return failure(-r, "could not follow the media players: " + busErrorText(r));
        }
        state->slots.push_back(slot);
    }
    // Following first, then listing: a player that comes meanwhile is seen by one or both, never by neither.
    state->listNames();
    state->connection->flush();
    return std::unique_ptr<MediaPlayers>(new MediaPlayers(std::move(state)));
}

MediaPlayers::List MediaPlayers::players() const {
    return state_->players();
}

std::optional<MediaPlayers::Player> MediaPlayers::player(std::string_view busName) const {
    // Searches the published snapshot and returns a copy, so the result does not follow later
    // changes.
    const List list = players();
    for (const Player& player : *list) {
        if (player.busName == busName) {
            return player;
        }
    }
    return std::nullopt;
}

std::optional<MediaPlayers::Player> MediaPlayers::playerForDesktopEntry(std::string_view desktopId) const {
    return state_->playerForDesktopEntry(desktopId);
}

void MediaPlayers::setChangeHandler(std::function<void()> handler) {
    state_->changeHandler = std::move(handler);
}

void MediaPlayers::play(std::string_view busName, Completion completion) {
    state_->command(busName, kPlayerInterface, "Play", nullptr, std::move(completion));
}

void MediaPlayers::pause(std::string_view busName, Completion completion) {
    state_->command(busName, kPlayerInterface, "Pause", nullptr, std::move(completion));
}

void MediaPlayers::playPause(std::string_view busName, Completion completion) {
    state_->command(busName, kPlayerInterface, "PlayPause", nullptr, std::move(completion));
}

void MediaPlayers::stop(std::string_view busName, Completion completion) {
    state_->command(busName, kPlayerInterface, "Stop", nullptr, std::move(completion));
}

void MediaPlayers::next(std::string_view busName, Completion completion) {
    state_->command(busName, kPlayerInterface, "Next", nullptr, std::move(completion));
}

void MediaPlayers::previous(std::string_view busName, Completion completion) {
    state_->command(busName, kPlayerInterface, "Previous", nullptr, std::move(completion));
}

void MediaPlayers::seek(std::string_view busName, int64_t offsetMicroseconds, Completion completion) {
    state_->command(
        busName, kPlayerInterface, "Seek",
        [offsetMicroseconds](sd_bus_message* message) {
            return sd_bus_message_append(message, "x", offsetMicroseconds);
        },
        std::move(completion));
}

void MediaPlayers::setVolume(std::string_view busName, double volume, Completion completion) {
    // Checked before clamping, because comparisons with NaN are false and std::clamp would pass it
    // through. Numbers out of range are not refused: 1.4 becomes 1.0 and -0.2 becomes 0.0.
    if (std::isnan(volume)) {
        state_->answer(std::move(completion), failure(EINVAL, "a volume must be a number"));
        return;
    }
    state_->setProperty(busName, "Volume", std::clamp(volume, 0.0, 1.0), std::move(completion));
}

void MediaPlayers::setRate(std::string_view busName, double rate, Completion completion) {
    const auto player = this->player(busName);
    if (!player) {
        state_->answer(std::move(completion), failure(ENOENT, "no media player is running as " + std::string(busName)));
        return;
    }
    // A player reporting its range upside down gets the narrower reading.
    const double lowest = std::min(player->minimumRate, player->maximumRate);
    const double highest = std::max(player->minimumRate, player->maximumRate);
    // std::clamp needs its bounds in order, hence the min and max. With reported limits 2.0 and
    // 0.5 the range is 0.5 to 2.0, so a rate of 3.0 becomes 2.0. NaN is turned into 0.0 so that
    // the next check refuses it.
    const double bounded = std::isnan(rate) ? 0.0 : std::clamp(rate, lowest, highest);
    // Tests the bounded value, not the one asked for: a rate of 0 is refused if the range includes
    // 0, but becomes 0.5 in a range of 0.5 to 2.0.
    if (bounded == 0.0 || !std::isfinite(bounded)) {
        state_->answer(std::move(completion), failure(EINVAL, "a playback rate must be a number other than 0"));
        return;
    }
    state_->setProperty(busName, "Rate", bounded, std::move(completion));
}

// Asks the player each time instead of using the list, so the answer always comes later, through
// the completion.
void MediaPlayers::position(std::string_view busName, std::function<void(fnd::Expected<int64_t>)> completion) {
    const State::Entry* entry = state_->listedEntry(busName);
    // Holds `this`, so it serves only the failures found before this method returns. The reply
    // handler posts through the State it is given, since this object may be gone by then.
    auto give = [this, completion](fnd::Expected<int64_t> position) {
        state_->onMain([completion, position = std::move(position)](State&) { completion(position); });
    };
    if (!entry) {
        give(failure(ENOENT, "no media player is running as " + std::string(busName)));
        return;
    }
    sd_bus_message* message = state_->newCall(entry->player.owner.c_str(), kPath, kPropertiesInterface, "Get");
    if (!message || sd_bus_message_append(message, "ss", kPlayerInterface, "Position") < 0) {
        sd_bus_message_unref(message);
        give(failure(EINVAL, "could not ask for the position"));
        return;
    }
    const std::string what = "the position of " + std::string(busName);
    const int r =
        state_->send(message, [completion, what](State& state, sd_bus_message* reply, const sd_bus_error* error) {
            fnd::Value value;
            // Starts as the failure, so a reply that cannot be read or is not an integer needs no
            // branch of its own.
            fnd::Expected<int64_t> position = failure(EPROTO, what + " is not a number");
            if (error) {
                position = callFailure(what, error);
            } else if (MediaPlayersProperties::readValue(reply, value) && value.isInteger()) {
                // A negative position is reported as 0.
                position = std::max<int64_t>(0, value.intValue());
            }
            state.onMain([completion, position = std::move(position)](State&) { completion(position); });
        });
    if (r < 0) {
        give(failure(-r, "could not ask for " + what + ": " + busErrorText(r)));
    }
}

bool MediaPlayers::isInstalled(const std::vector<std::string>& desktopIds) const {
    // One installed id is enough. Empty ids are skipped, and an empty list gives false.
    return std::any_of(desktopIds.begin(), desktopIds.end(), [this](const std::string& id) {
        return !id.empty() && state_->options.installed.applicationWithIdentifier(id).has_value();
    });
}

void MediaPlayers::activate(std::string_view busName, Completion completion) {
    state_->command(busName, kRootInterface, "Raise", nullptr, std::move(completion));
}

void MediaPlayers::launchWithConsent(const std::string& desktopId, Completion completion) {
    // A player already running is only raised, without asking the user.
    if (auto running = playerForDesktopEntry(desktopId)) {
        activate(running->busName, std::move(completion));
        return;
    }
    // Checked before the user is asked, so that no question is put about an application that
    // cannot be started.
    if (desktopId.empty() || !state_->options.installed.applicationWithIdentifier(desktopId)) {
        state_->answer(std::move(completion), failure(ENOENT, "no application is installed as " + desktopId));
        return;
    }
    // The user may take long to answer. If the State is gone by then, nothing is started and the
    // completion is not called.
    std::weak_ptr<State> weak = state_;
    state_->permission->determine(
        desktopId, true, fnd::DispatchQueue::main(),
        [weak, desktopId, completion = std::move(completion)](AutomationPermission::Status status) {
            auto state = weak.lock();
            if (!state) {
                return;
            }
            // Any status other than Authorized ends here with EPERM, not only an explicit refusal.
            if (status != AutomationPermission::Status::Authorized) {
                fnd::Log::debug("sys", "not starting " + desktopId + ": the user did not allow it");
                state->answer(completion, failure(EPERM, "the user did not allow starting " + desktopId));
                return;
            }
            // It may have been started by hand while the user was asked.
            if (auto running = state->playerForDesktopEntry(desktopId)) {
                state->command(running->busName, kRootInterface, "Raise", nullptr, completion);
                return;
            }
            fnd::Expected<pid_t> launched = state->options.installed.launchApplication(desktopId);
            // Success means that the launch itself succeeded. The player joins the list later,
            // once it takes its bus name and its properties are read.
            state->answer(completion, launched ? fnd::Status::success() : fnd::Status(launched.error()));
        });
}

} // namespace sys
