#include "platform/ui/Screen.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace ui {

std::vector<Screen> Screen::screens() {
    return Application::shared().windowServer().screens();
}

std::optional<Screen> Screen::mainScreen() {
    if (Window* key = Application::shared().keyWindow()) {
        if (auto screen = key->screen()) {
            return screen;
        }
    }
    auto all = screens();
    if (all.empty()) {
        return std::nullopt;
    }
    return all.front();
}

} // namespace ui
