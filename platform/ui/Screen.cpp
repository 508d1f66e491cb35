/*
 * Lists the displays and picks the current one, asking the shared application for its window
 * server and key window; mainScreen searches the result of screens so that its answer carries a
 * number.
 */
#include "platform/ui/Screen.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace ui {

std::vector<Screen> Screen::screens() {
    std::vector<Screen> all = Application::shared().windowServer().screens();
    for (size_t i = 0; i < all.size(); ++i) {
        // Index 0 becomes number 1, which keeps 0 free to mean unnumbered.
        if (all[i].number_ == 0) {
            all[i].number_ = static_cast<uint32_t>(i + 1);
        }
    }
    return all;
}

std::optional<Screen> Screen::mainScreen() {
    if (Window* key = Application::shared().keyWindow()) {
        if (auto screen = key->screen()) {
            // The window knows its screen's geometry; the list knows its number.
            for (const Screen& listed : screens()) {
                if (listed.frame_ == screen->frame_ && listed.name_ == screen->name_) {
                    return listed;
                }
            }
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
