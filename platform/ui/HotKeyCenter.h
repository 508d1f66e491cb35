#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

// The system's hot-key service: key combinations that reach the program while another one has the focus. Each
// combination is registered with an id the handler receives once per press; auto-repeats never reach it. Back ends:
// X11 key grabs, the desktop portal's global shortcuts on Wayland, and a simulated one for tests. Main thread only;
// the handler runs there.
class HotKeyCenter {
public:
    enum class Status {
        Ok,
        // Another client, or an earlier registration here, holds the combination.
        InUse,
        // The desktop offers no hot-key service, or the key has no place on its keyboards.
        Unavailable,
    };
    // A registration's handle; never reused, so unregistering one twice, or kNoRef, does nothing.
    using Ref = uint64_t;
    static constexpr Ref kNoRef = 0;
    struct Result {
        Status status = Status::Unavailable;
        Ref ref = kNoRef;
    };
    struct Registration {
        Ref ref = kNoRef;
        uint16_t keyCode = 0;
        // In the service's bits (Command 0x100, Shift 0x200, Option 0x800, Control 0x1000).
        uint32_t modifiers = 0;
        uint32_t id = 0;
        // What the desktop may show the user for the combination (the portal asks for one).
        std::string description;
    };
    using Handler = std::function<void(uint32_t id)>;

    virtual ~HotKeyCenter();
    HotKeyCenter(const HotKeyCenter&) = delete;
    HotKeyCenter& operator=(const HotKeyCenter&) = delete;

    // The back end the session calls for: the portal on Wayland (XDG_SESSION_TYPE, WAYLAND_DISPLAY), X11 grabs
    // where DISPLAY opens, else the portal, which answers Unavailable when absent. An empty bus address is the
    // user's session bus.
    static std::unique_ptr<HotKeyCenter> create(const std::string& busAddress = {});
    // The process's centre, made by create() on first use unless a test installed its own (nullptr: made anew).
    static HotKeyCenter& shared();
    static void setShared(std::unique_ptr<HotKeyCenter> center);

    // `modifiers` in the service's bits; other bits are ignored.
    Result registerHotKey(uint16_t keyCode, uint32_t modifiers, uint32_t id, std::string description = {});
    void unregisterHotKey(Ref ref);
    void setHandler(Handler handler);
    std::vector<Registration> registrations() const { return registrations_; }

protected:
    HotKeyCenter() = default;
    // Takes the combination from the desktop; the registration is kept only when the answer is Ok.
    virtual Status add(const Registration& registration) = 0;
    virtual void remove(const Registration& registration) = 0;
    // One press of a registered combination, already cleared of repeats; ids nobody holds are dropped.
    void deliver(uint32_t id);

private:
    std::vector<Registration> registrations_;
    Ref nextRef_ = 1;
    Handler handler_;
};

} // namespace ui
