#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sys {

// The desktop portal's global shortcuts (org.freedesktop.portal.GlobalShortcuts), the hot-key service of sessions
// where no client may grab keys itself. Lives on the main run loop; every completion and handler runs on the main
// queue, and only while this object lives.
class GlobalShortcutsPortal {
public:
    struct Shortcut {
        std::string id;
        std::string description;
        // Asked for in the portal's own form ("CTRL+ALT+k"); the desktop may pick another trigger.
        std::string preferredTrigger;
        // What the desktop says the trigger is, in bound and listed shortcuts; empty in requests.
        std::string triggerDescription{};

        bool operator==(const Shortcut&) const = default;
    };
    using BindCompletion = std::function<void(bool ok, std::vector<Shortcut> bound)>;
    using ListCompletion = std::function<void(std::vector<Shortcut> shortcuts)>;
    using IdHandler = std::function<void(const std::string& id)>;
    using ShortcutsHandler = std::function<void(std::vector<Shortcut> shortcuts)>;

    // Reads the portal's interface version, waiting a short while for it: open once, at start. An empty address
    // opens the user's session bus. Never null; without a bus or a portal the result answers `available()` false.
    static std::unique_ptr<GlobalShortcutsPortal> open(const std::string& busAddress);
    ~GlobalShortcutsPortal();
    GlobalShortcutsPortal(const GlobalShortcutsPortal&) = delete;
    GlobalShortcutsPortal& operator=(const GlobalShortcutsPortal&) = delete;

    // 0 when there is no portal or it lacks the interface.
    uint32_t version() const;
    bool available() const;

    // Binds `shortcuts` in a fresh session and closes the one bound before, so a changed set replaces the old one.
    // A bind asked for while an earlier one is under way supersedes it: the earlier completion gets (false, {}).
    // Refused, cancelled or unavailable: (false, {}).
    void bind(std::vector<Shortcut> shortcuts, BindCompletion completion);
    // The current session's shortcuts as the desktop holds them now; no session: {}.
    void list(ListCompletion completion);
    // Closes the current session: its shortcuts stop firing.
    void close();

    void setActivated(IdHandler handler);
    void setDeactivated(IdHandler handler);
    // The user changed the current session's triggers in the desktop's settings.
    void setShortcutsChanged(ShortcutsHandler handler);

    struct State;

private:
    explicit GlobalShortcutsPortal(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

} // namespace sys
