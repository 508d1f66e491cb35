/*
 * Acts as a D-Bus client of media players and turns asynchronous calls into blocking ones. Each
 * request method builds a message with newCall, and State::send posts it, runs the main loop until
 * onReply has filled an Answer, and hands back the error name. readValue turns replies and signal
 * bodies into fnd::Value, and appendArguments does the reverse for outgoing arguments. Signals are
 * collected in State as the main loop delivers them, which can also happen while a call is
 * waiting.
 */
#include "platform/system/testsupport/MprisProbe.h"

#include "platform/system/BusConnection.h"
#include "platform/system/testsupport/BusServiceThread.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <functional>

namespace sys::test {
namespace {

constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

// Declared early because readArray and readValue call each other for nested types.
fnd::Value readValue(sd_bus_message* message);

// Reads an array whose element type is `contents`. For "{sv}" the braces are cut off, giving "sv"
// for each dictionary entry; any other element type gives a plain array. An array that can't be
// entered gives an empty Value.
fnd::Value readArray(sd_bus_message* message, const std::string& contents) {
    if (sd_bus_message_enter_container(message, 'a', contents.c_str()) < 0) {
        return {};
    }
    if (!contents.empty() && contents.front() == '{') {
        const std::string entry = contents.substr(1, contents.size() - 2);
        fnd::Dictionary dictionary;
        while (sd_bus_message_enter_container(message, 'e', entry.c_str()) > 0) {
            // The key is read in a statement of its own: the message is read front to back, and in
            // a single assignment the right-hand side would be evaluated first and take the key as
            // the value.
            const std::string key = readValue(message).stringValue();
            dictionary[key] = readValue(message);
            sd_bus_message_exit_container(message);
        }
        sd_bus_message_exit_container(message);
        return fnd::Value(std::move(dictionary));
    }
    fnd::Array array;
    // Zero means that elements remain in this array; the end and an error both stop the loop.
    while (sd_bus_message_at_end(message, 0) == 0) {
        array.push_back(readValue(message));
    }
    sd_bus_message_exit_container(message);
    return fnd::Value(std::move(array));
}

// T must have the exact width of `type`, since sd-bus stores that many bytes through the pointer:
// 'n' needs int16_t, for example. Every result is then widened or converted to int64_t.
template <typename T> fnd::Value readBasic(sd_bus_message* message, char type) {
    T value{};
    sd_bus_message_read_basic(message, type, &value);
    return fnd::Value(static_cast<int64_t>(value));
}

// Strings and object paths as strings, every integer as an integer.
fnd::Value readValue(sd_bus_message* message) {
    char type = 0;
    const char* contents = nullptr;
    // Nothing left to read, or an error, gives an empty Value.
    if (sd_bus_message_peek_type(message, &type, &contents) <= 0) {
        return {};
    }
    switch (type) {
    case 's':
    case 'o':
    case 'g': {
        const char* text = nullptr;
        sd_bus_message_read_basic(message, type, &text);
        return fnd::Value(std::string(text ? text : ""));
    }
    case 'b': {
        // sd-bus stores a boolean as an int, so a bool would be too small here.
        int flag = 0;
        sd_bus_message_read_basic(message, type, &flag);
        return fnd::Value(flag != 0);
    }
    case 'd': {
        double number = 0;
        sd_bus_message_read_basic(message, type, &number);
        return fnd::Value(number);
    }
    case 'y':
        return readBasic<uint8_t>(message, type);
    case 'n':
        return readBasic<int16_t>(message, type);
    case 'q':
        return readBasic<uint16_t>(message, type);
    case 'i':
        return readBasic<int32_t>(message, type);
    case 'u':
        return readBasic<uint32_t>(message, type);
    case 'x':
        return readBasic<int64_t>(message, type);
    case 't':
        return readBasic<uint64_t>(message, type);
    case 'v': {
        // For a variant, `contents` from the peek is the signature of the value inside. The
        // wrapper is dropped, so a variant holding "s" reads as a plain string.
        sd_bus_message_enter_container(message, 'v', contents);
        fnd::Value inner = readValue(message);
        sd_bus_message_exit_container(message);
        return inner;
    }
    case 'a':
        return readArray(message, contents ? contents : "");
    default:
        // Steps over a type not handled above, such as a struct, so that the next read starts at
        // the following value.
        sd_bus_message_skip(message, nullptr);
        return {};
    }
}

// Takes one argument per signature character, so only basic types work: "ox" uses arguments[0] as
// an object path and arguments[1] as an int64. Missing arguments are filled from an empty Value,
// and surplus ones are ignored. An unsupported character gives -EINVAL, which ends the loop.
int appendArguments(sd_bus_message* message, const std::string& signature, const std::vector<fnd::Value>& arguments) {
    int r = 0;
    for (size_t i = 0; i < signature.size() && r >= 0; ++i) {
        const fnd::Value argument = i < arguments.size() ? arguments[i] : fnd::Value();
        switch (signature[i]) {
        case 's':
        case 'o':
            r = sd_bus_message_append_basic(message, signature[i], argument.stringValue().c_str());
            break;
        case 'd': {
            const double number = argument.doubleValue();
            r = sd_bus_message_append_basic(message, 'd', &number);
            break;
        }
        case 'x': {
            const int64_t number = argument.intValue();
            r = sd_bus_message_append_basic(message, 'x', &number);
            break;
        }
        case 'b': {
            const int flag = argument.boolValue() ? 1 : 0;
            r = sd_bus_message_append_basic(message, 'b', &flag);
            break;
        }
        default:
            r = -EINVAL;
        }
    }
    return r;
}

} // namespace

// Holds the connection and what the signal handlers collect. The handlers get a plain pointer to
// this object, so it must stay at one address while the slots exist. The destructor body releases
// the slots before the connection member is destroyed.
struct MprisProbe::State {
    std::unique_ptr<BusConnection> connection;
    sd_bus_slot* changedSlot = nullptr;
    sd_bus_slot* seekedSlot = nullptr;
    std::vector<Change> changes;
    std::vector<int64_t> seeks;

    ~State() {
        sd_bus_slot_unref(changedSlot);
        sd_bus_slot_unref(seekedSlot);
    }

    struct Answer {
        bool arrived = false;
        std::string error;
        std::function<void(sd_bus_message*)> read;
    };

    // Also runs when the call times out, because sd-bus then delivers an error reply. `read` sees
    // successful replies only, and must copy what it needs before returning.
    static int onReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
        auto* answer = static_cast<Answer*>(userdata);
        answer->arrived = true;
        if (const sd_bus_error* error = sd_bus_message_get_error(reply)) {
            answer->error = error->name ? error->name : "unknown";
        } else if (answer->read) {
            answer->read(reply);
        }
        return 0;
    }

    // Sends and runs the main loop until the answer is in.
    std::optional<std::string> send(sd_bus_message* message, std::function<void(sd_bus_message*)> read = {}) {
        // Takes over the caller's reference to `message`, whatever the outcome. Returns nullopt if
        // the call couldn't be sent or the wait ended without an answer, "" on success, and
        // otherwise the D-Bus error name. The call's timeout is in microseconds, so 10'000'000 is
        // ten seconds.
        Answer answer{false, {}, std::move(read)};
        sd_bus_slot* slot = nullptr;
        const int r = sd_bus_call_async(connection->bus(), &slot, message, &State::onReply, &answer, 10'000'000);
        sd_bus_message_unref(message);
        if (r < 0) {
            return std::nullopt;
        }
        connection->flush();
        const bool arrived = pumpMainUntil([&] { return answer.arrived; });
        // Releasing the slot cancels a call still pending. Without this a late reply would reach
        // onReply with a pointer to an Answer that has left the stack.
        sd_bus_slot_unref(slot);
        if (!arrived) {
            return std::nullopt;
        }
        return answer.error;
    }

    // The caller owns the returned message and must pass it to send or unref it; null means that
    // it couldn't be made.
    sd_bus_message* newCall(const std::string& service, const char* path, const char* interface, const char* method) {
        sd_bus_message* message = nullptr;
        if (sd_bus_message_new_method_call(connection->bus(), &message, service.c_str(), path, interface, method) < 0) {
            return nullptr;
        }
        return message;
    }

    static int onPropertiesChanged(sd_bus_message* message, void* userdata, sd_bus_error*) {
        const char* interface = nullptr;
        if (sd_bus_message_read(message, "s", &interface) < 0) {
            return 0;
        }
        const char* sender = sd_bus_message_get_sender(message);
        // Reads the dictionary of changed properties; the list of invalidated names after it is
        // left unread.
        fnd::Value changed = readValue(message);
        static_cast<State*>(userdata)->changes.push_back(
            {sender ? sender : "", interface ? interface : "", std::move(changed)});
        return 0;
    }

    static int onSeeked(sd_bus_message* message, void* userdata, sd_bus_error*) {
        int64_t position = 0;
        if (sd_bus_message_read(message, "x", &position) >= 0) {
            static_cast<State*>(userdata)->seeks.push_back(position);
        }
        return 0;
    }
};

MprisProbe::MprisProbe(const std::string& address) : state_(std::make_unique<State>()) {
    auto connection = BusConnection::open(BusConnection::Kind::Session, address);
    // Without a connection the probe stays usable: requests return nullopt and the signal lists
    // stay empty.
    if (!connection) {
        return;
    }
    state_->connection = std::move(*connection);
    sd_bus* bus = state_->connection->bus();
    // A null sender matches any service, so signals from all players on the bus arrive here; the
    // sender stored with each change tells them apart.
    sd_bus_match_signal(bus, &state_->changedSlot, nullptr, kPath, kProperties, "PropertiesChanged",
                        &State::onPropertiesChanged, state_.get());
    sd_bus_match_signal(bus, &state_->seekedSlot, nullptr, kPath, "org.mpris.MediaPlayer2.Player", "Seeked",
                        &State::onSeeked, state_.get());
    state_->connection->flush();
}

MprisProbe::~MprisProbe() = default;

bool MprisProbe::connected() const {
    return state_->connection != nullptr;
}

// A name without an owner makes the bus answer with an error, so it gives nullopt, as do a failed
// send and a missing connection.
std::optional<std::string> MprisProbe::nameOwner(const std::string& name) {
    if (!connected()) {
        return std::nullopt;
    }
    sd_bus_message* message =
        state_->newCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner");
    if (!message || sd_bus_message_append(message, "s", name.c_str()) < 0) {
        // Unref accepts null, so this covers both a message that wasn't made and one that couldn't
        // be filled.
        sd_bus_message_unref(message);
        return std::nullopt;
    }
    std::string owner;
    const auto error = state_->send(message, [&](sd_bus_message* reply) { owner = readValue(reply).stringValue(); });
    if (!error || !error->empty()) {
        return std::nullopt;
    }
    return owner;
}

std::optional<fnd::Value> MprisProbe::get(const std::string& service, const std::string& interface,
                                          const std::string& property) {
    if (!connected()) {
        return std::nullopt;
    }
    sd_bus_message* message = state_->newCall(service, kPath, kProperties, "Get");
    if (!message || sd_bus_message_append(message, "ss", interface.c_str(), property.c_str()) < 0) {
        sd_bus_message_unref(message);
        return std::nullopt;
    }
    fnd::Value value;
    // The lambda may write to a local variable because send doesn't return while the call can
    // still be answered.
    const auto error = state_->send(message, [&](sd_bus_message* reply) { value = readValue(reply); });
    if (!error || !error->empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<fnd::Value> MprisProbe::getAll(const std::string& service, const std::string& interface) {
    if (!connected()) {
        return std::nullopt;
    }
    sd_bus_message* message = state_->newCall(service, kPath, kProperties, "GetAll");
    if (!message || sd_bus_message_append(message, "s", interface.c_str()) < 0) {
        sd_bus_message_unref(message);
        return std::nullopt;
    }
    fnd::Value value;
    // The reply is an "a{sv}", so the value is a dictionary from property name to unwrapped value.
    const auto error = state_->send(message, [&](sd_bus_message* reply) { value = readValue(reply); });
    if (!error || !error->empty()) {
        return std::nullopt;
    }
    return value;
}

// Unlike get, keeps the error name: "" means the method succeeded, and nullopt that no answer was
// obtained or the arguments didn't fit the signature.
std::optional<std::string> MprisProbe::call(const std::string& service, const std::string& interface,
                                            const std::string& method, const std::string& signature,
                                            const std::vector<fnd::Value>& arguments) {
    if (!connected()) {
        return std::nullopt;
    }
    sd_bus_message* message = state_->newCall(service, kPath, interface.c_str(), method.c_str());
    if (!message || appendArguments(message, signature, arguments) < 0) {
        sd_bus_message_unref(message);
        return std::nullopt;
    }
    return state_->send(message);
}

std::optional<std::string> MprisProbe::set(const std::string& service, const std::string& interface,
                                           const std::string& property, const std::string& signature,
                                           const fnd::Value& value) {
    if (!connected()) {
        return std::nullopt;
    }
    sd_bus_message* message = state_->newCall(service, kPath, kProperties, "Set");
    // A missing message starts as -ENOMEM, so every failure skips the remaining steps and reaches
    // the one cleanup below.
    int r = message ? sd_bus_message_append(message, "ss", interface.c_str(), property.c_str()) : -ENOMEM;
    if (r >= 0) {
        // Set takes its value as a variant, so `signature` must be a single type, such as "d" for
        // a double.
        r = sd_bus_message_open_container(message, 'v', signature.c_str());
    }
    if (r >= 0) {
        r = appendArguments(message, signature, {value});
    }
    if (r >= 0) {
        r = sd_bus_message_close_container(message);
    }
    if (r < 0) {
        sd_bus_message_unref(message);
        return std::nullopt;
    }
    return state_->send(message);
}

// Refers to the live list, which can grow whenever the main loop runs; clearSignals invalidates
// references to its elements.
const std::vector<MprisProbe::Change>& MprisProbe::changes() const {
    return state_->changes;
}

const std::vector<int64_t>& MprisProbe::seeks() const {
    return state_->seeks;
}

void MprisProbe::clearSignals() {
    state_->changes.clear();
    state_->seeks.clear();
}

} // namespace sys::test
