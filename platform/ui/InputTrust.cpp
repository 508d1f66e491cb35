#include "platform/ui/InputTrust.h"

#include "platform/foundation/Log.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

namespace ui {
namespace {

struct Script {
    std::mutex mutex;
    std::function<bool(bool)> answer;
};

Script& script() {
    // Never destroyed: the tap's thread may ask while the process exits.
    static Script* const s = std::make_unique<Script>().release();
    return *s;
}

bool waylandSession() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (type && std::string_view(type) == "wayland") || (wayland && *wayland);
}

bool displayOpens() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        return false;
    }
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool opened = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return opened;
}

} // namespace

bool InputTrust::isTrusted(bool prompt) {
    std::function<bool(bool)> scripted;
    {
        std::lock_guard lock(script().mutex);
        scripted = script().answer;
    }
    if (scripted) {
        return scripted(prompt);
    }
    // Under Wayland an X connection reaches XWayland, which sees only keys meant for X windows: no global tap.
    if (waylandSession()) {
        if (prompt) {
            fnd::Log::info("InputTrust", "a Wayland session lets no program watch the keyboard; nothing to ask");
        }
        return false;
    }
    return displayOpens();
}

void InputTrust::setScriptedAnswer(std::function<bool(bool prompt)> answer) {
    std::lock_guard lock(script().mutex);
    script().answer = std::move(answer);
}

} // namespace ui
