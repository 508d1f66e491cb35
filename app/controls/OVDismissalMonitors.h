#pragma once

#include "platform/ui/Event.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace ui {
class Application;
}

// The event monitors of a cover that is dismissed by a click outside it or a plain Escape: one for this
// application's clicks and keys (which it may swallow) and one for clicks in other applications. The owner view
// answers the questions; the monitors never keep it alive, and they go when removed, when a question is answered
// with a dismissal, and with this object.
class OVDismissalMonitors {
public:
    // Left and right mouse down and key down; left and right mouse down.
    static constexpr uint64_t kLocalMask = 0x40A;
    static constexpr uint64_t kGlobalMask = 0xA;

    // `outside` is asked about a click outside the view's frame; `escape` about a plain Escape. Each answers
    // whether to dismiss.
    struct Questions {
        std::function<bool()> outside;
        std::function<bool(const ui::Event&)> escape;
    };

    OVDismissalMonitors(ui::View& view, Questions questions);
    ~OVDismissalMonitors();
    OVDismissalMonitors(const OVDismissalMonitors&) = delete;
    OVDismissalMonitors& operator=(const OVDismissalMonitors&) = delete;

    void add();
    void remove();
    bool isInstalled() const { return local_ != 0 || global_ != 0; }

    // Escape (key 53) with no modifier held, Caps Lock aside: the raw flags are then exactly 0x100.
    static bool isPlainEscape(const ui::Event& event);

private:
    bool isOutside(const ui::Event& event) const;

    ui::View& view_;
    Questions questions_;
    std::weak_ptr<ui::Application> application_;
    uint64_t local_ = 0;
    uint64_t global_ = 0;
};
