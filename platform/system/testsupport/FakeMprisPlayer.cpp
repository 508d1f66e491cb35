/*
 * Plays an MPRIS media player whose whole visible state is one Script held on the service thread.
 * Property reads are answered from the script, while method calls and property writes are recorded
 * as text and, where they mean a change, alter it. A change follows the same path wherever it
 * comes from: copy the script, modify it, then announce the differences between copy and present
 * state. Position stands apart, as seeking tells of it with the Seeked signal.
 */
#include "platform/system/testsupport/FakeMprisPlayer.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace sys::test {
namespace {

constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

// Gives the shortest text that reads back as the same value, whatever the locale: 0.5 becomes
// "0.5" and 1.0 becomes "1". Tests compare these strings in the recorded calls.
std::string number(double value) {
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

// Compares the same fields that appendMetadata writes. One added there but not here could change
// without Metadata being announced.
bool sameMetadata(const FakeMprisPlayer::Script& a, const FakeMprisPlayer::Script& b) {
    return a.trackId == b.trackId && a.title == b.title && a.artists == b.artists && a.album == b.album &&
           a.artUrl == b.artUrl && a.length == b.length;
}

int appendMetadata(sd_bus_message* reply, const FakeMprisPlayer::Script& script) {
    int r = sd_bus_message_open_container(reply, 'a', "{sv}");
    // Adds one entry with a simple value and does nothing once a step has failed, so the calls
    // below need no checks of their own and the first error is the one returned.
    auto entry = [&](const char* key, const char* type, auto... values) {
        if (r >= 0) {
            r = sd_bus_message_append(reply, "{sv}", key, type, values...);
        }
    };
    // Written in every case, unlike the entries below, which are left out when empty or zero so
    // that a test can present a track with missing details. As an object path it has to be well
    // formed.
    entry("mpris:trackid", "o", script.trackId.c_str());
    if (!script.title.empty()) {
        entry("xesam:title", "s", script.title.c_str());
    }
    if (!script.album.empty()) {
        entry("xesam:album", "s", script.album.c_str());
    }
    if (!script.artUrl.empty()) {
        entry("mpris:artUrl", "s", script.artUrl.c_str());
    }
    if (script.length != 0) {
        entry("mpris:length", "x", script.length);
    }
    // The value is a list, which the helper above cannot express, so entry, variant and array are
    // opened one by one.
    if (!script.artists.empty() && r >= 0) {
        r = sd_bus_message_open_container(reply, 'e', "sv");
        if (r >= 0) {
            r = sd_bus_message_append(reply, "s", "xesam:artist");
        }
        if (r >= 0) {
            r = sd_bus_message_open_container(reply, 'v', "as");
        }
        if (r >= 0) {
            r = sd_bus_message_open_container(reply, 'a', "s");
        }
        for (const std::string& artist : script.artists) {
            if (r >= 0) {
                r = sd_bus_message_append(reply, "s", artist.c_str());
            }
        }
        // The list, the variant, the entry.
        for (int i = 0; i < 3 && r >= 0; ++i) {
            r = sd_bus_message_close_container(reply);
        }
    }
    if (r >= 0) {
        r = sd_bus_message_close_container(reply);
    }
    return r;
}

} // namespace

// The script, the record of calls and the handlers that join them. Its address is the userdata of
// both vtables, so it must outlive the service thread.
struct FakeMprisPlayer::State {
    std::vector<sd_bus_slot*> slots;
    Script script;
    std::vector<std::string> calls;

    ~State() {
        for (sd_bus_slot* slot : slots) {
            sd_bus_slot_unref(slot);
        }
    }

    // Announces what differs between `before` and the script now.
    void announce(sd_bus* bus, const Script& before) {
        // The script must already hold the new values here, because sd-bus fetches what it puts in
        // the signal through get().
        const Script& now = script;
        // Names are gathered separately for each interface, since one PropertiesChanged signal
        // speaks for one interface only.
        std::vector<const char*> root;
        if (before.identity != now.identity) {
            root.push_back("Identity");
        }
        if (before.desktopEntry != now.desktopEntry) {
            root.push_back("DesktopEntry");
        }
        if (before.canRaise != now.canRaise) {
            root.push_back("CanRaise");
        }
        std::vector<const char*> player;
        // Position is left out, in line with its table entry, which does not promise change
        // signals. A change of answersCalls is not announced either, as it is no property.
        const std::pair<bool, const char*> changes[] = {
            {before.playbackStatus != now.playbackStatus, "PlaybackStatus"},
            {!sameMetadata(before, now), "Metadata"},
            {before.rate != now.rate, "Rate"},
            {before.minimumRate != now.minimumRate, "MinimumRate"},
            {before.maximumRate != now.maximumRate, "MaximumRate"},
            {before.volume != now.volume, "Volume"},
            {before.canControl != now.canControl, "CanControl"},
            {before.canPlay != now.canPlay, "CanPlay"},
            {before.canPause != now.canPause, "CanPause"},
            {before.canGoNext != now.canGoNext, "CanGoNext"},
            {before.canGoPrevious != now.canGoPrevious, "CanGoPrevious"},
            {before.canSeek != now.canSeek, "CanSeek"},
        };
        for (const auto& [changed, name] : changes) {
            if (changed) {
                player.push_back(name);
            }
        }
        for (auto& [interface, names] : {std::pair{kRootInterface, &root}, std::pair{kPlayerInterface, &player}}) {
            // An interface with no changes sends no signal at all.
            if (!names->empty()) {
                // sd-bus takes the names as an array ended by a null pointer.
                names->push_back(nullptr);
                sd_bus_emit_properties_changed_strv(bus, kPath, interface, const_cast<char**>(names->data()));
            }
        }
    }

    static State& of(void* userdata) { return *static_cast<State*>(userdata); }

    // One getter serves both interfaces, which works because no property name occurs in both. The
    // value's type must match the signature given in the vtable.
    static int get(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* userdata,
                   sd_bus_error*) {
        const Script& s = of(userdata).script;
        const std::string_view name = property;
        if (name == "Identity") {
            return sd_bus_message_append(reply, "s", s.identity.c_str());
        }
        if (name == "DesktopEntry") {
            return sd_bus_message_append(reply, "s", s.desktopEntry.c_str());
        }
        if (name == "SupportedUriSchemes" || name == "SupportedMimeTypes") {
            // The 0 is the number of strings that follow, so this is an empty array.
            return sd_bus_message_append(reply, "as", 0);
        }
        if (name == "PlaybackStatus") {
            return sd_bus_message_append(reply, "s", s.playbackStatus.c_str());
        }
        if (name == "Metadata") {
            return appendMetadata(reply, s);
        }
        if (name == "Position") {
            return sd_bus_message_append(reply, "x", s.position);
        }
        const std::pair<std::string_view, double> numbers[] = {
            {"Rate", s.rate}, {"MinimumRate", s.minimumRate}, {"MaximumRate", s.maximumRate}, {"Volume", s.volume}};
        for (const auto& [key, value] : numbers) {
            if (name == key) {
                return sd_bus_message_append(reply, "d", value);
            }
        }
        const std::pair<std::string_view, bool> flags[] = {
            {"CanQuit", false},         {"CanRaise", s.canRaise},
            {"HasTrackList", false},    {"CanControl", s.canControl},
            {"CanPlay", s.canPlay},     {"CanPause", s.canPause},
            {"CanGoNext", s.canGoNext}, {"CanGoPrevious", s.canGoPrevious},
            {"CanSeek", s.canSeek}};
        for (const auto& [key, value] : flags) {
            if (name == key) {
                // Booleans travel through the variable arguments as int.
                return sd_bus_message_append(reply, "b", static_cast<int>(value));
            }
        }
        return -EINVAL;
    }

    // Writes are kept as sent, unbounded, so that a test sees what the client chose to send.
    static int set(sd_bus* bus, const char*, const char*, const char* property, sd_bus_message* value, void* userdata,
                   sd_bus_error*) {
        State& self = of(userdata);
        double written = 0;
        // The value is read as a double for either property, as the two writable ones, Rate and
        // Volume, are both of type "d".
        const int r = sd_bus_message_read(value, "d", &written);
        if (r < 0) {
            return r;
        }
        // Writing 0.5 to Volume is recorded as "Set Volume 0.5". It is recorded even when the
        // value equals the present one, in which case nothing is announced.
        self.calls.push_back(std::string("Set ") + property + " " + number(written));
        // Copied before the assignment below, which picks Volume by name and takes anything else
        // as Rate.
        const Script before = self.script;
        (std::strcmp(property, "Volume") == 0 ? self.script.volume : self.script.rate) = written;
        self.announce(bus, before);
        return 1;
    }

    // Handles all methods that take no arguments and tells them apart by the member name. Next,
    // Previous, Raise and Quit match no branch, so they are recorded and answered but change
    // nothing.
    static int transport(sd_bus_message* message, void* userdata, sd_bus_error*) {
        State& self = of(userdata);
        const std::string member = sd_bus_message_get_member(message);
        self.calls.push_back(member);
        const Script before = self.script;
        // Refers into the live script, so assigning to it changes what get() returns; `before` is
        // a copy and keeps the old status.
        std::string& status = self.script.playbackStatus;
        if (member == "Play") {
            status = "Playing";
        } else if (member == "Pause") {
            status = "Paused";
        } else if (member == "Stop") {
            status = "Stopped";
        } else if (member == "PlayPause") {
            // Only "Playing" turns into "Paused"; from "Paused" or "Stopped" it goes to "Playing".
            status = status == "Playing" ? "Paused" : "Playing";
        }
        // Sent ahead of the reply, so a client sees the property change before its call returns.
        self.announce(sd_bus_message_get_bus(message), before);
        return self.reply(message);
    }

    // A handler that sends nothing leaves the caller waiting for its own timeout.
    int reply(sd_bus_message* message) const {
        // The positive result tells sd-bus that the call was dealt with, so it sends no error in
        // our place.
        return script.answersCalls ? sd_bus_reply_method_return(message, "") : 1;
    }

    static int seek(sd_bus_message* message, void* userdata, sd_bus_error*) {
        State& self = of(userdata);
        int64_t offset = 0;
        if (sd_bus_message_read(message, "x", &offset) < 0) {
            return -EINVAL;
        }
        self.calls.push_back("Seek " + std::to_string(offset));
        // Going back past the start stops at 0: from 2000 an offset of -5000 gives 0, not -3000.
        // There is no upper limit at the track's length.
        self.script.position = std::max<int64_t>(0, self.script.position + offset);
        // Carries the resulting position, not the offset, and goes out even when the position did
        // not move.
        sd_bus_emit_signal(sd_bus_message_get_bus(message), kPath, kPlayerInterface, "Seeked", "x",
                           self.script.position);
        return self.reply(message);
    }

    static int setPosition(sd_bus_message* message, void* userdata, sd_bus_error*) {
        State& self = of(userdata);
        const char* track = nullptr;
        int64_t position = 0;
        if (sd_bus_message_read(message, "ox", &track, &position) < 0) {
            return -EINVAL;
        }
        self.calls.push_back("SetPosition " + std::string(track) + " " + std::to_string(position));
        // A call naming another track, as when the track changed in the meantime, or a negative
        // position is recorded and answered but moves nothing and sends no signal.
        if (track == self.script.trackId && position >= 0) {
            self.script.position = position;
            sd_bus_emit_signal(sd_bus_message_get_bus(message), kPath, kPlayerInterface, "Seeked", "x", position);
        }
        return self.reply(message);
    }

    static int withText(sd_bus_message* message, void* userdata, sd_bus_error*) {
        const char* text = nullptr;
        if (sd_bus_message_read(message, "s", &text) < 0) {
            return -EINVAL;
        }
        // The member name and its argument are joined by a space, so opening "a.ogg" is recorded
        // as "OpenUri a.ogg".
        of(userdata).calls.push_back(std::string(sd_bus_message_get_member(message)) + " " + text);
        return of(userdata).reply(message);
    }
};

namespace {

using S = FakeMprisPlayer::State;
// Marks properties whose new value is carried in PropertiesChanged; announce() must cover each
// property that has this flag.
constexpr uint64_t kChanges = SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE;

// The properties marked constant are those get() answers with a fixed value, so no signal for them
// is ever due.
const sd_bus_vtable kRootTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Raise", "", "", &S::transport, 0),
    SD_BUS_METHOD("Quit", "", "", &S::transport, 0),
    SD_BUS_PROPERTY("CanQuit", "b", &S::get, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanRaise", "b", &S::get, 0, kChanges),
    SD_BUS_PROPERTY("HasTrackList", "b", &S::get, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Identity", "s", &S::get, 0, kChanges),
    SD_BUS_PROPERTY("DesktopEntry", "s", &S::get, 0, kChanges),
    SD_BUS_PROPERTY("SupportedUriSchemes", "as", &S::get, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedMimeTypes", "as", &S::get, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END};

// Rate and Volume are the only writable properties, which set() relies on when it chooses between
// the two. Position has no flag, so clients have to ask for it or follow Seeked.
const sd_bus_vtable kPlayerTable[] = {SD_BUS_VTABLE_START(0),
                                      SD_BUS_METHOD("Next", "", "", &S::transport, 0),
                                      SD_BUS_METHOD("Previous", "", "", &S::transport, 0),
                                      SD_BUS_METHOD("Pause", "", "", &S::transport, 0),
                                      SD_BUS_METHOD("PlayPause", "", "", &S::transport, 0),
                                      SD_BUS_METHOD("Stop", "", "", &S::transport, 0),
                                      SD_BUS_METHOD("Play", "", "", &S::transport, 0),
                                      SD_BUS_METHOD("Seek", "x", "", &S::seek, 0),
                                      SD_BUS_METHOD("SetPosition", "ox", "", &S::setPosition, 0),
                                      SD_BUS_METHOD("OpenUri", "s", "", &S::withText, 0),
                                      SD_BUS_SIGNAL("Seeked", "x", 0),
                                      SD_BUS_PROPERTY("PlaybackStatus", "s", &S::get, 0, kChanges),
                                      SD_BUS_WRITABLE_PROPERTY("Rate", "d", &S::get, &S::set, 0, kChanges),
                                      SD_BUS_PROPERTY("Metadata", "a{sv}", &S::get, 0, kChanges),
                                      SD_BUS_WRITABLE_PROPERTY("Volume", "d", &S::get, &S::set, 0, kChanges),
                                      SD_BUS_PROPERTY("Position", "x", &S::get, 0, 0),
                                      SD_BUS_PROPERTY("MinimumRate", "d", &S::get, 0, kChanges),
                                      SD_BUS_PROPERTY("MaximumRate", "d", &S::get, 0, kChanges),
                                      SD_BUS_PROPERTY("CanGoNext", "b", &S::get, 0, kChanges),
                                      SD_BUS_PROPERTY("CanGoPrevious", "b", &S::get, 0, kChanges),
                                      SD_BUS_PROPERTY("CanPlay", "b", &S::get, 0, kChanges),
                                      SD_BUS_PROPERTY("CanPause", "b", &S::get, 0, kChanges),
                                      SD_BUS_PROPERTY("CanSeek", "b", &S::get, 0, kChanges),
                                      SD_BUS_PROPERTY("CanControl", "b", &S::get, 0, kChanges),
                                      SD_BUS_VTABLE_END};

} // namespace

FakeMprisPlayer::FakeMprisPlayer(const std::string& address, const std::string& name)
    : FakeMprisPlayer(address, name, Script()) {}

FakeMprisPlayer::FakeMprisPlayer(const std::string& address, const std::string& name, Script script)
    : busName_("org.mpris.MediaPlayer2." + name), state_(std::make_shared<State>()),
      service_(std::make_unique<BusServiceThread>(address)) {
    // Put in place before the objects are registered, so the first client to read a property
    // already gets the test's values.
    state_->script = std::move(script);
    service_->run([this](sd_bus* bus) {
        bool ok = true;
        // Registers both interfaces on the same path with the same State. If the first fails the
        // second is not tried, and its slot stays null.
        for (const auto& [interface, table] :
             {std::pair{kRootInterface, kRootTable}, {kPlayerInterface, kPlayerTable}}) {
            sd_bus_slot* slot = nullptr;
            ok = ok && sd_bus_add_object_vtable(bus, &slot, kPath, interface, table, state_.get()) >= 0;
            if (slot) {
                state_->slots.push_back(slot);
            }
        }
        // The name comes last, so that a client watching for players finds the interfaces complete
        // when this one appears.
        ready_ = ok && sd_bus_request_name(bus, busName_.c_str(), 0) >= 0;
    });
}

FakeMprisPlayer::~FakeMprisPlayer() {
    // Waits for the service thread to finish, after which State can release its slots without a
    // handler using them.
    service_.reset();
}

std::string FakeMprisPlayer::uniqueName() {
    std::string name;
    service_->run([&](sd_bus* bus) {
        const char* unique = nullptr;
        // The name the bus daemon assigned, such as ":1.42". The result stays empty when there is
        // no connection.
        if (sd_bus_get_unique_name(bus, &unique) >= 0) {
            name = unique;
        }
    });
    return name;
}

std::vector<std::string> FakeMprisPlayer::calls() {
    std::vector<std::string> calls;
    service_->run([&](sd_bus*) { calls = state_->calls; });
    return calls;
}

FakeMprisPlayer::Script FakeMprisPlayer::script() {
    // A default script is returned when there is no connection, because the task is then not run.
    Script script;
    service_->run([&](sd_bus*) { script = state_->script; });
    return script;
}

void FakeMprisPlayer::update(const std::function<void(Script&)>& change) {
    service_->run([&](sd_bus* bus) {
        // The callback may change any number of fields, and comparing with this copy yields at
        // most one signal for each interface. The callback runs on the service thread, so it must
        // not call this object's other methods that wait for that thread.
        const Script before = state_->script;
        change(state_->script);
        state_->announce(bus, before);
    });
}

void FakeMprisPlayer::updateSilently(const std::function<void(Script&)>& change) {
    // Clients see the new values only when they read them. A later update() does not make up for
    // it, as its comparison starts from the script with this change already in it.
    service_->run([&](sd_bus*) { change(state_->script); });
}

} // namespace sys::test
