/*
 * Exports a media player on the session bus under the MPRIS interfaces and moves data both ways.
 * start() opens the connection, registers the two method tables with State as their userdata and
 * then asks for a bus name, whose answer comes later to onNameReply. The setters store a value in
 * State and announce it; the desktop's reads are answered from State by getProperty. The desktop's
 * commands, seeks and volume writes are checked against the options and posted to the main queue,
 * where the handlers run. While no name is held, busName is empty and no signal goes out.
 */
#include "platform/system/MprisPlayerService.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyListSupport.h"
#include "platform/foundation/Url.h"
#include "platform/system/BusConnection.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace sys {
namespace {

constexpr const char* kLogComponent = "sys";
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kNotSupportedError = "org.freedesktop.DBus.Error.NotSupported";
// RequestName's answers.
constexpr uint32_t kPrimaryOwner = 1;
constexpr uint32_t kAlreadyOwner = 4;

const char* statusText(MprisPlayerService::PlaybackStatus status) {
    switch (status) {
    case MprisPlayerService::PlaybackStatus::Playing:
        return "Playing";
    case MprisPlayerService::PlaybackStatus::Paused:
        return "Paused";
    case MprisPlayerService::PlaybackStatus::Stopped:
        break;
    }
    return "Stopped";
}

// D-Bus refuses a message with a string that is not UTF-8, and one bad tag would then fail every read of the
// player's properties: bad bytes become U+FFFD.
std::string busText(std::string_view text) {
    if (fnd::propertylist::isValidUtf8(text)) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        char32_t c = 0;
        if (fnd::propertylist::nextCodePoint(text, i, c)) {
            out.append(text.substr(start, i - start));
        } else {
            fnd::propertylist::appendUtf8(out, U'\uFFFD');
            ++i;
        }
    }
    return out;
}

// A cover picture may come from a tag or a station: only local files and web addresses go to the desktop, never a
// scheme that would make the reader run or open something else.
std::string safeArtUrl(const std::string& text) {
    // An empty result, for text that does not parse or has another scheme, makes appendMetadata
    // leave the key out.
    const std::optional<fnd::Url> url = fnd::Url::parse(text);
    if (!url) {
        return {};
    }
    std::string scheme = url->scheme();
    // Schemes are case-insensitive, so "HTTPS" must match too. The parameter is unsigned char
    // because tolower is undefined for a negative char.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "file" && scheme != "http" && scheme != "https") {
        return {};
    }
    return busText(url->absoluteString());
}

// Escapes the segment so that free text becomes one valid object path element: bytes other than
// letters and digits turn into an underscore and two hex digits. With the prefix "/track/demo" the
// segment "a/b" gives "/track/demo/a_2fb". On failure the result is MPRIS's path for no track,
// which is still a valid object path for the reply.
std::string encodedPath(const std::string& prefix, const std::string& segment) {
    char* path = nullptr;
    if (sd_bus_path_encode(prefix.c_str(), segment.c_str(), &path) < 0 || !path) {
        return "/org/mpris/MediaPlayer2/TrackList/NoTrack";
    }
    std::string result(path);
    std::free(path);
    return result;
}

} // namespace

// What the bus callbacks and the public methods share. The vtable slots hold it as a raw pointer,
// while name requests and queued blocks hold weak ones, so it has to be created by make_shared or
// weak_from_this() gives nothing. It has no lock: the setters must not run at the same time as the
// bus's dispatch.
struct MprisPlayerService::State : std::enable_shared_from_this<State> {
    Options options;
    Handlers handlers;
    std::function<void(const std::string&)> nameHandler;
    std::unique_ptr<BusConnection> connection;
    std::vector<sd_bus_slot*> slots;
    // Empty until the bus grants a name, and still empty when the request fails; changed() and
    // seeked() test it before they send.
    std::string busName;
    std::string trackPrefix;
    PlaybackStatus status = PlaybackStatus::Stopped;
    std::optional<Metadata> metadata;
    // The path form of metadata->trackId, empty without metadata. onSetPosition compares the
    // desktop's track with it, so the two have to change together.
    std::string trackPath;
    double volume = 1.0;
    int64_t position = 0;

    // Runs before the members are destroyed. Dropping the slots takes the vtables off the bus
    // while the connection still exists, so no callback can arrive with a pointer to a State that
    // is gone.
    ~State() {
        for (sd_bus_slot* slot : slots) {
            sd_bus_slot_unref(slot);
        }
    }

    // Handlers run from the main queue, outside the bus's dispatch, and only while the service lives.
    void later(std::function<void(State&)> block) {
        // The weak reference keeps a queued block from prolonging the service; if State is gone by
        // then, the block is dropped. The lock holds State for as long as the block runs, so a
        // handler may destroy the service.
        std::weak_ptr<State> weak = weak_from_this();
        fnd::DispatchQueue::main()->async([weak, block = std::move(block)] {
            if (auto state = weak.lock()) {
                block(*state);
            }
        });
    }

    void send(Command command) {
        later([command](State& state) {
            if (state.handlers.command) {
                state.handlers.command(command);
            }
        });
    }

    void changed(const char* interface, const char* property) {
        if (!connection || busName.empty()) {
            return;
        }
        // sd-bus calls getProperty here to put the new value in the signal, so the caller has to
        // store the value first. The nullptr ends the list of property names.
        const int r = sd_bus_emit_properties_changed(connection->bus(), kObjectPath, interface, property, nullptr);
        if (r < 0) {
            fnd::Log::error(kLogComponent,
                            std::string("media player: could not announce ") + property + ": " + busErrorText(r));
        }
        connection->flush();
    }

    void requestName(const std::string& name, bool fallbackAllowed) {
        sd_bus_slot* slot = nullptr;
        // Owned by this function until the call is queued; from then on the slot's destroy
        // callback deletes it, whether or not an answer came.
        auto* request = new NameRequest{weak_from_this(), name, fallbackAllowed};
        const int r = sd_bus_call_method_async(connection->bus(), &slot, "org.freedesktop.DBus",
                                               "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                                               &State::onNameReply, request, "su", name.c_str(), 4u /* do not queue */);
        if (r < 0) {
            delete request;
            fnd::Log::error(kLogComponent, "media player: could not ask for " + name + ": " + busErrorText(r));
            nameSettled({});
            return;
        }
        sd_bus_slot_set_destroy_callback(slot, [](void* userdata) { delete static_cast<NameRequest*>(userdata); });
        // A floating slot belongs to the bus, which takes a reference of its own: ours goes, or the slot and its
        // request outlive both the answer and the bus.
        sd_bus_slot_set_floating(slot, 1);
        sd_bus_slot_unref(slot);
        connection->flush();
    }

    // Records the outcome, with an empty name for failure. The handler is called through the queue
    // and looked up there, so one installed right after start() returns can still hear a failure
    // that happened inside start().
    void nameSettled(const std::string& name) {
        busName = name;
        later([name](State& state) {
            if (state.nameHandler) {
                state.nameHandler(name);
            }
        });
    }

    // The userdata of one RequestName call. Its weak reference means a pending request does not
    // keep State, and with it the connection, alive.
    struct NameRequest {
        std::weak_ptr<State> state;
        std::string name;
        bool fallbackAllowed = false;
    };

    static int onNameReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
        auto* request = static_cast<NameRequest*>(userdata);
        auto state = request->state.lock();
        if (!state) {
            return 0;
        }
        uint32_t answer = 0;
        const sd_bus_error* error = sd_bus_message_get_error(reply);
        // Since the request said not to queue, an answer other than these two means the name is
        // not ours. An answer that cannot be read leaves 0 and counts as a refusal too.
        if (!error && sd_bus_message_read(reply, "u", &answer) >= 0 &&
            (answer == kPrimaryOwner || answer == kAlreadyOwner)) {
            state->nameSettled(request->name);
            return 0;
        }
        // Another copy of a player (or another program of the same name) holds the plain name: the desktop's rule
        // is a per-process instance name beside it.
        if (!error && request->fallbackAllowed) {
            // For process 4321 the name "x.demo" becomes "x.demo.instance4321". Passing false
            // stops the chain here: a second refusal goes to the error below instead of asking
            // again. An error reply, unlike a refusal, skips this step.
            state->requestName(request->name + ".instance" + std::to_string(getpid()), false);
            return 0;
        }
        fnd::Log::error(kLogComponent, "media player: the bus gave no name " + request->name +
                                           (error && error->message ? std::string(": ") + error->message : ""));
        state->nameSettled({});
        return 0;
    }

    // ---- The desktop's reads.

    static int appendStrings(sd_bus_message* reply, const std::vector<std::string>& strings) {
        // The first failure stays in r and stops the later steps. An empty list still opens and
        // closes the array, because the property's type demands one.
        int r = sd_bus_message_open_container(reply, 'a', "s");
        for (const std::string& text : strings) {
            if (r >= 0) {
                r = sd_bus_message_append(reply, "s", busText(text).c_str());
            }
        }
        return r >= 0 ? sd_bus_message_close_container(reply) : r;
    }

    int appendMetadata(sd_bus_message* reply) const {
        int r = sd_bus_message_open_container(reply, 'a', "{sv}");
        // Without a track the reply still needs a dictionary, so an empty one is closed and
        // returned.
        if (r < 0 || !metadata) {
            return r >= 0 ? sd_bus_message_close_container(reply) : r;
        }
        const auto text = [&](const char* key, const std::string& value) {
            if (r >= 0 && !value.empty()) {
                r = sd_bus_message_append(reply, "{sv}", key, "s", busText(value).c_str());
            }
        };
        r = sd_bus_message_append(reply, "{sv}", "mpris:trackid", "o", trackPath.c_str());
        text("xesam:title", metadata->title);
        // A list inside a variant is put together by hand: an entry 'e' holds the key and a
        // variant 'v', which holds the array that appendStrings writes. The two closes below end
        // the variant first and then the entry.
        if (r >= 0 && !metadata->artists.empty()) {
            r = sd_bus_message_open_container(reply, 'e', "sv");
            if (r >= 0) {
                r = sd_bus_message_append(reply, "s", "xesam:artist");
            }
            if (r >= 0) {
                r = sd_bus_message_open_container(reply, 'v', "as");
            }
            if (r >= 0) {
                r = appendStrings(reply, metadata->artists);
            }
            if (r >= 0) {
                r = sd_bus_message_close_container(reply);
            }
            if (r >= 0) {
                r = sd_bus_message_close_container(reply);
            }
        }
        text("xesam:album", metadata->album);
        // A length of zero or less is left out. MPRIS counts in microseconds, so three minutes are
        // 180000000.
        if (r >= 0 && metadata->length > 0) {
            r = sd_bus_message_append(reply, "{sv}", "mpris:length", "x", metadata->length);
        }
        text("mpris:artUrl", safeArtUrl(metadata->artUrl));
        return r >= 0 ? sd_bus_message_close_container(reply) : r;
    }

    // Answers the reads of both interfaces: the property's name selects the value. userdata is
    // State itself, since the tables give each property the offset 0.
    static int getProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                           void* userdata, sd_bus_error*) {
        const State& s = *static_cast<State*>(userdata);
        const Capabilities& can = s.options.capabilities;
        const std::string_view name(property);
        const auto boolean = [reply](bool value) { return sd_bus_message_append(reply, "b", value ? 1 : 0); };
        // The root interface.
        if (name == "CanQuit" || name == "HasTrackList") {
            return boolean(false);
        }
        if (name == "CanRaise") {
            return boolean(s.options.canRaise);
        }
        if (name == "Identity") {
            return sd_bus_message_append(reply, "s", busText(s.options.identity).c_str());
        }
        if (name == "DesktopEntry") {
            return sd_bus_message_append(reply, "s", busText(s.options.desktopEntry).c_str());
        }
        if (name == "SupportedUriSchemes" || name == "SupportedMimeTypes") {
            return appendStrings(reply, {});
        }
        // The player.
        if (name == "PlaybackStatus") {
            return sd_bus_message_append(reply, "s", statusText(s.status));
        }
        if (name == "Rate" || name == "MinimumRate" || name == "MaximumRate") {
            return sd_bus_message_append(reply, "d", 1.0);
        }
        if (name == "Metadata") {
            return s.appendMetadata(reply);
        }
        if (name == "Volume") {
            return sd_bus_message_append(reply, "d", s.volume);
        }
        if (name == "Position") {
            // The last stored position; nothing here advances it during playback, so the owner has
            // to keep it current through setPosition().
            return sd_bus_message_append(reply, "x", s.position);
        }
        // canControl masks the others: with canControl false and canPlay true, CanPlay reads as
        // false.
        const std::pair<std::string_view, bool> flags[] = {
            {"CanGoNext", can.canControl && can.canGoNext}, {"CanGoPrevious", can.canControl && can.canGoPrevious},
            {"CanPlay", can.canControl && can.canPlay},     {"CanPause", can.canControl && can.canPause},
            {"CanSeek", can.canControl && can.canSeek},     {"CanControl", can.canControl}};
        for (const auto& [flag, value] : flags) {
            if (name == flag) {
                return boolean(value);
            }
        }
        return -ENOENT;
    }

    // ---- The desktop's writes and calls.

    static int setVolumeProperty(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* userdata,
                                 sd_bus_error* error) {
        // Passes the wish to the volume handler and leaves State's volume alone; the desktop sees
        // a new value once the owner calls setVolume().
        double volume = 0;
        const int r = sd_bus_message_read(value, "d", &volume);
        if (r < 0) {
            return r;
        }
        // Tested before the clamp, because clamp returns a NaN unchanged. The clamp then turns 1.7
        // into 1.0 and -0.2 into 0.
        if (!std::isfinite(volume)) {
            return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "the volume is not a number");
        }
        auto* state = static_cast<State*>(userdata);
        if (!state->options.capabilities.canControl) {
            return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "the player cannot be controlled");
        }
        // Never louder than full: a desktop asking for more would make a jump in loudness.
        volume = std::clamp(volume, 0.0, 1.0);
        state->later([volume](State& s) {
            if (s.handlers.volume) {
                s.handlers.volume(volume);
            }
        });
        return 0;
    }

    // The rate is fixed at 1: a write is taken and changes nothing, as the range 1–1 says.
    static int setRateProperty(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void*,
                               sd_bus_error*) {
        double rate = 0;
        return sd_bus_message_read(value, "d", &rate);
    }

    static int onRaise(sd_bus_message* call, void* userdata, sd_bus_error*) {
        auto* state = static_cast<State*>(userdata);
        if (state->options.canRaise) {
            state->send(Command::Raise);
        }
        return sd_bus_reply_method_return(call, "");
    }

    // CanQuit is false: the desktop may not end the program.
    static int onQuit(sd_bus_message* call, void*, sd_bus_error*) { return sd_bus_reply_method_return(call, ""); }

    // One callback for the player's methods without arguments, told apart by the member name. A
    // command that is not allowed gets the same empty reply as one that is: Next with canGoNext
    // false is answered and has no effect.
    static int onCommand(sd_bus_message* call, void* userdata, sd_bus_error*) {
        auto* state = static_cast<State*>(userdata);
        const Capabilities& can = state->options.capabilities;
        const std::string_view member(sd_bus_message_get_member(call));
        // PlayPause depends on canPause, as MPRIS defines it, and Stop needs nothing beyond
        // canControl.
        const std::tuple<std::string_view, Command, bool> commands[] = {
            {"Play", Command::Play, can.canPlay},
            {"Pause", Command::Pause, can.canPause},
            {"PlayPause", Command::PlayPause, can.canPause},
            {"Stop", Command::Stop, true},
            {"Next", Command::Next, can.canGoNext},
            {"Previous", Command::Previous, can.canGoPrevious}};
        for (const auto& [name, command, allowed] : commands) {
            if (member == name && allowed && can.canControl) {
                state->send(command);
            }
        }
        return sd_bus_reply_method_return(call, "");
    }

    // The offset is relative, negative for backwards, and goes to the handler as it came, without
    // being held against the track's length. With no track loaded the call is answered and
    // dropped.
    static int onSeek(sd_bus_message* call, void* userdata, sd_bus_error*) {
        int64_t offset = 0;
        const int r = sd_bus_message_read(call, "x", &offset);
        if (r < 0) {
            return r;
        }
        auto* state = static_cast<State*>(userdata);
        if (state->options.capabilities.canControl && state->options.capabilities.canSeek && state->metadata) {
            state->later([offset](State& s) {
                if (s.handlers.seek) {
                    s.handlers.seek(offset);
                }
            });
        }
        return sd_bus_reply_method_return(call, "");
    }

    // A position for another track than the current one, or outside the track, is stale: ignored.
    static int onSetPosition(sd_bus_message* call, void* userdata, sd_bus_error*) {
        const char* track = nullptr;
        int64_t position = 0;
        const int r = sd_bus_message_read(call, "ox", &track, &position);
        if (r < 0) {
            return r;
        }
        auto* state = static_cast<State*>(userdata);
        const Capabilities& can = state->options.capabilities;
        const bool current = state->metadata && state->trackPath == track;
        // A length of 0 or less sets no upper limit. With a length of 180000000, position
        // 180000000 still passes, while 180000001 or -1 is ignored.
        const bool inside =
            position >= 0 && (state->metadata && (state->metadata->length <= 0 || position <= state->metadata->length));
        if (can.canControl && can.canSeek && current && inside) {
            state->later([position](State& s) {
                if (s.handlers.setPosition) {
                    s.handlers.setPosition(position);
                }
            });
        }
        return sd_bus_reply_method_return(call, "");
    }

    static int onOpenUri(sd_bus_message*, void*, sd_bus_error* error) {
        return sd_bus_error_set(error, kNotSupportedError, "this player opens no addresses");
    }
};

namespace {

using State = MprisPlayerService::State;
// Marks a property whose new value goes out in PropertiesChanged, which is what changed() sends.
constexpr uint64_t kEmits = SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE;
// Tells clients that they may keep the value, as no PropertiesChanged will follow.
constexpr uint64_t kConst = SD_BUS_VTABLE_PROPERTY_CONST;

// sd-bus keeps a pointer to the table instead of a copy, so it has to outlive the slots.
// SD_BUS_VTABLE_UNPRIVILEGED spares a method the privilege check on its caller.
const sd_bus_vtable kRootTable[] = {SD_BUS_VTABLE_START(0),
                                    SD_BUS_METHOD("Raise", "", "", &State::onRaise, SD_BUS_VTABLE_UNPRIVILEGED),
                                    SD_BUS_METHOD("Quit", "", "", &State::onQuit, SD_BUS_VTABLE_UNPRIVILEGED),
                                    SD_BUS_PROPERTY("CanQuit", "b", &State::getProperty, 0, kConst),
                                    SD_BUS_PROPERTY("CanRaise", "b", &State::getProperty, 0, kConst),
                                    SD_BUS_PROPERTY("HasTrackList", "b", &State::getProperty, 0, kConst),
                                    SD_BUS_PROPERTY("Identity", "s", &State::getProperty, 0, kConst),
                                    SD_BUS_PROPERTY("DesktopEntry", "s", &State::getProperty, 0, kConst),
                                    SD_BUS_PROPERTY("SupportedUriSchemes", "as", &State::getProperty, 0, kConst),
                                    SD_BUS_PROPERTY("SupportedMimeTypes", "as", &State::getProperty, 0, kConst),
                                    SD_BUS_VTABLE_END};

// The signatures are a contract with the callbacks: onSetPosition reads "ox" and onSeek "x", so a
// change here needs one there. getProperty matches the property names as text, so a name added
// here needs a branch there.
const sd_bus_vtable kPlayerTable[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_METHOD("Next", "", "", &State::onCommand, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Previous", "", "", &State::onCommand, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Pause", "", "", &State::onCommand, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("PlayPause", "", "", &State::onCommand, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Stop", "", "", &State::onCommand, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Play", "", "", &State::onCommand, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Seek", "x", "", &State::onSeek, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetPosition", "ox", "", &State::onSetPosition, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("OpenUri", "s", "", &State::onOpenUri, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("PlaybackStatus", "s", &State::getProperty, 0, kEmits),
    SD_BUS_WRITABLE_PROPERTY("Rate", "d", &State::getProperty, &State::setRateProperty, 0,
                             kEmits | SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("Metadata", "a{sv}", &State::getProperty, 0, kEmits),
    SD_BUS_WRITABLE_PROPERTY("Volume", "d", &State::getProperty, &State::setVolumeProperty, 0,
                             kEmits | SD_BUS_VTABLE_UNPRIVILEGED),
    // The position moves all the time: readers ask for it, and jumps come as Seeked.
    SD_BUS_PROPERTY("Position", "x", &State::getProperty, 0, 0),
    SD_BUS_PROPERTY("MinimumRate", "d", &State::getProperty, 0, kConst),
    SD_BUS_PROPERTY("MaximumRate", "d", &State::getProperty, 0, kConst),
    SD_BUS_PROPERTY("CanGoNext", "b", &State::getProperty, 0, kEmits),
    SD_BUS_PROPERTY("CanGoPrevious", "b", &State::getProperty, 0, kEmits),
    SD_BUS_PROPERTY("CanPlay", "b", &State::getProperty, 0, kEmits),
    SD_BUS_PROPERTY("CanPause", "b", &State::getProperty, 0, kEmits),
    SD_BUS_PROPERTY("CanSeek", "b", &State::getProperty, 0, kEmits),
    SD_BUS_PROPERTY("CanControl", "b", &State::getProperty, 0, kConst), SD_BUS_SIGNAL("Seeked", "x", 0),
    SD_BUS_VTABLE_END};

} // namespace

MprisPlayerService::MprisPlayerService(std::shared_ptr<State> state) : state_(std::move(state)) {}
MprisPlayerService::~MprisPlayerService() = default;

// Success means that the player is exported and a name was asked for, not that one is held; the
// outcome comes through the name handler.
fnd::Expected<std::unique_ptr<MprisPlayerService>> MprisPlayerService::start(const Options& options,
                                                                             Handlers handlers) {
    const std::string name = kNamePrefix + options.name;
    if (options.name.empty() || !sd_bus_service_name_is_valid(name.c_str())) {
        return fnd::Error::make("sys.mpris", -EINVAL, "not a media player's bus name: " + name);
    }
    auto connection = BusConnection::open(BusConnection::Kind::Session, options.busAddress);
    if (!connection) {
        return connection.error();
    }
    auto state = std::make_shared<State>();
    state->options = options;
    state->handlers = std::move(handlers);
    state->connection = std::move(*connection);
    state->trackPrefix = encodedPath("/track", options.name);
    const std::pair<const char*, const sd_bus_vtable*> tables[] = {{kRootInterface, kRootTable},
                                                                   {kPlayerInterface, kPlayerTable}};
    for (const auto& [interface, table] : tables) {
        sd_bus_slot* slot = nullptr;
        const int r =
            sd_bus_add_object_vtable(state->connection->bus(), &slot, kObjectPath, interface, table, state.get());
        if (r < 0) {
            return fnd::Error::make("sys.mpris", r, "could not export the media player: " + busErrorText(r));
        }
        state->slots.push_back(slot);
    }
    // Asked for after both tables are in place, so a desktop that sees the name appear finds the
    // interfaces there.
    state->requestName(name, true);
    return std::unique_ptr<MprisPlayerService>(new MprisPlayerService(std::move(state)));
}

const std::string& MprisPlayerService::busName() const {
    return state_->busName;
}

// Replaces the handler and does not repeat an outcome already delivered, so it should be set right
// after start().
void MprisPlayerService::setNameHandler(std::function<void(const std::string&)> handler) {
    state_->nameHandler = std::move(handler);
}

void MprisPlayerService::setPlaybackStatus(PlaybackStatus status) {
    if (status == state_->status) {
        return;
    }
    state_->status = status;
    state_->changed(kPlayerInterface, "PlaybackStatus");
}

void MprisPlayerService::setMetadata(std::optional<Metadata> metadata) {
    if (metadata == state_->metadata) {
        return;
    }
    // Has to come before the move, which would take the track id away; both fields are stored
    // before changed(), which reads them.
    state_->trackPath = metadata ? encodedPath(state_->trackPrefix, metadata->trackId) : std::string();
    state_->metadata = std::move(metadata);
    state_->changed(kPlayerInterface, "Metadata");
}

void MprisPlayerService::setVolume(double volume) {
    if (!std::isfinite(volume)) {
        return;
    }
    volume = std::clamp(volume, 0.0, 1.0);
    // Compared after the clamp: 1.5 on a volume of 1.0 counts as no change.
    if (volume == state_->volume) {
        return;
    }
    state_->volume = volume;
    state_->changed(kPlayerInterface, "Volume");
}

void MprisPlayerService::setCapabilities(Capabilities capabilities) {
    const Capabilities before = state_->options.capabilities;
    if (capabilities == before) {
        return;
    }
    state_->options.capabilities = capabilities;
    // Compares field by field to announce just what moved. A flip of canControl announces all
    // five, since getProperty masks them with it.
    const std::pair<const char*, bool> flags[] = {{"CanGoNext", capabilities.canGoNext != before.canGoNext},
                                                  {"CanGoPrevious", capabilities.canGoPrevious != before.canGoPrevious},
                                                  {"CanPlay", capabilities.canPlay != before.canPlay},
                                                  {"CanPause", capabilities.canPause != before.canPause},
                                                  {"CanSeek", capabilities.canSeek != before.canSeek}};
    for (const auto& [flag, differs] : flags) {
        if (differs || capabilities.canControl != before.canControl) {
            state_->changed(kPlayerInterface, flag);
        }
    }
}

void MprisPlayerService::setPosition(int64_t position) {
    state_->position = std::max<int64_t>(position, 0);
}

void MprisPlayerService::seeked(int64_t position) {
    // Stored first, so that the signal carries the clamped value, 0 for -5, and a read that
    // follows gives the same.
    setPosition(position);
    if (!state_->busName.empty()) {
        sd_bus_emit_signal(state_->connection->bus(), kObjectPath, kPlayerInterface, "Seeked", "x", state_->position);
        state_->connection->flush();
    }
}

MprisPlayerService::PlaybackStatus MprisPlayerService::playbackStatus() const {
    return state_->status;
}

double MprisPlayerService::volume() const {
    return state_->volume;
}

} // namespace sys
