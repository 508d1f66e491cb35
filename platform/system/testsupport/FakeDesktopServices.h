#pragma once

#include "platform/system/GlobalShortcutsPortal.h"
#include "platform/system/testsupport/BusServiceThread.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sys::test {

// The desktop portal's OpenURI and GlobalShortcuts and the file manager's FileManager1 on a test's private bus,
// recording what they are asked to open, show and bind. The shortcuts portal answers every request at once, binds
// what it is asked for with the preferred trigger as the trigger, and sends Activated when the test says.
class FakeDesktopServices {
public:
    using Shortcut = GlobalShortcutsPortal::Shortcut;

    FakeDesktopServices(const std::string& address, bool portal, bool fileManager, bool globalShortcuts = false,
                        uint32_t globalShortcutsVersion = 1);
    ~FakeDesktopServices();

    bool ready() const { return ready_; }
    std::vector<std::string> openedURIs();
    std::vector<std::vector<std::string>> shownItems();

    // What the newest successful bind bound; {} before any.
    std::vector<Shortcut> boundShortcuts();
    // BindShortcuts calls answered so far, refused ones included.
    int bindCount();
    // Sessions created, and the ones closed since, by object path.
    std::vector<std::string> createdSessions();
    std::vector<std::string> closedSessions();
    // The Response code later binds get: 0 bound, 1 cancelled by the user, 2 failed.
    void setBindResponse(uint32_t response);

    // Signals for the newest bound session (or `session` when given).
    void emitActivated(const std::string& id, const std::string& session = {});
    void emitDeactivated(const std::string& id, const std::string& session = {});
    void emitShortcutsChanged(const std::vector<Shortcut>& shortcuts, const std::string& session = {});

    struct State;

private:
    std::shared_ptr<State> state_;
    std::unique_ptr<BusServiceThread> service_;
    bool ready_ = false;
};

} // namespace sys::test
