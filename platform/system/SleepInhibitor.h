#pragma once

#include "platform/foundation/Expected.h"

#include <memory>
#include <string>

namespace sys {

// Keeps the machine from sleeping while it lives: a logind inhibitor on "idle:sleep" in "block" mode, so that
// neither the idle timeout nor a suspend request puts the computer to sleep under the user's music. Released when
// the object goes (logind drops an inhibitor once its descriptor closes). Main thread: taking it asks logind and
// waits for the answer.
class SleepInhibitor {
public:
    struct Options {
        // The system bus; empty follows the environment (DBUS_SYSTEM_BUS_ADDRESS or the machine's bus). Tests give
        // a private bus's address.
        std::string systemBusAddress;
        // Shown by logind as the inhibitor's owner and reason. An empty owner is the main bundle's name.
        std::string who{};
        std::string why = "Plays audio through the effects";
    };

    static constexpr const char* kWhat = "idle:sleep";
    static constexpr const char* kMode = "block";

    static fnd::Expected<std::unique_ptr<SleepInhibitor>> take(const Options& options);
    ~SleepInhibitor();
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

private:
    explicit SleepInhibitor(int descriptor);
    int descriptor_ = -1;
};

} // namespace sys
