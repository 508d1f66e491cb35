#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sys::test {

// The desktop's side of an exported media player, as a sound menu reads and drives it: on the main run loop with a
// connection of its own to a test's bus, each call waiting (by running the main loop, ten seconds at most) for its
// answer, so that a player on the same main loop can answer it. Records the PropertiesChanged and Seeked signals of
// /org/mpris/MediaPlayer2.
class MprisProbe {
public:
    struct Change {
        std::string sender;
        std::string interface;
        // Property name → new value.
        fnd::Value changed;
    };

    explicit MprisProbe(const std::string& address);
    ~MprisProbe();
    MprisProbe(const MprisProbe&) = delete;
    MprisProbe& operator=(const MprisProbe&) = delete;

    bool connected() const;
    // The unique name that holds `name`; none when nobody does.
    std::optional<std::string> nameOwner(const std::string& name);
    // A property of /org/mpris/MediaPlayer2; none when it could not be read.
    std::optional<fnd::Value> get(const std::string& service, const std::string& interface,
                                  const std::string& property);
    // Every property of the interface as a dictionary; none when they could not be read.
    std::optional<fnd::Value> getAll(const std::string& service, const std::string& interface);
    // Calls a method of /org/mpris/MediaPlayer2 with arguments of a simple signature ("x", "ox", "s", "d"): "" when
    // it succeeded, the error's name when it failed, none without an answer.
    std::optional<std::string> call(const std::string& service, const std::string& interface, const std::string& method,
                                    const std::string& signature = {}, const std::vector<fnd::Value>& arguments = {});
    // Sets a property ("d", "b", "s", "x"), answered as call().
    std::optional<std::string> set(const std::string& service, const std::string& interface,
                                   const std::string& property, const std::string& signature, const fnd::Value& value);

    // What arrived so far.
    const std::vector<Change>& changes() const;
    const std::vector<int64_t>& seeks() const;
    void clearSignals();

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace sys::test
