#pragma once

#include "platform/ui/Button.h"

#include <memory>
#include <string>
#include <vector>

class OVRouter;

namespace hal {
class AudioSession;
}
namespace sys {
class SessionEvents;
}

// The program's connections, made once at launch: each subsystem's start-up, the entries through which a lower
// folder calls a higher one, and the director's links. app/main.cpp runs these around the audio host; the start-up
// check runs the same calls on simulated devices, so a connection missing here fails the suite. Main thread only.
class OrvoStartup {
public:
    // What must live as long as the program runs.
    struct Running {
        std::shared_ptr<OVRouter> router;
        std::unique_ptr<ui::Button::ScopedMouseUpHook> buttonMouseUpRule;
        // Sleep, wake, power-off and the session's state; none where the system bus cannot be reached.
        std::unique_ptr<sys::SessionEvents> sessionEvents;

        Running();
        ~Running();
        Running(Running&&) noexcept;
        Running& operator=(Running&&) noexcept;
    };

    // Before the audio host starts: the settings sources, the user's stored capture answer, the link scheme and the
    // catalogue of audio units.
    static void installFoundations();
    // After the audio host: the devices, the stores, the effects, the volume side, the director and the windows, in
    // the order each builds on the ones before. `audioHost` (none when it could not start) is where an installed
    // driver is loaded; it outlives the services.
    static Running installServices(const std::vector<std::string>& arguments, hal::AudioSession* audioHost = nullptr);
    // At quit, while the application still exists: the session events stop and the main window's views go.
    static void tearDown(Running& running);
};
