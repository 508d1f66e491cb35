#pragma once

#include "platform/system/testsupport/BusServiceThread.h"

#include <memory>
#include <string>
#include <vector>

namespace sys::test {

// The desktop portal's OpenURI and the file manager's FileManager1 on a test's private bus, recording what they are
// asked to open and show.
class FakeDesktopServices {
public:
    FakeDesktopServices(const std::string& address, bool portal, bool fileManager);
    ~FakeDesktopServices();

    bool ready() const { return ready_; }
    std::vector<std::string> openedURIs();
    std::vector<std::vector<std::string>> shownItems();

    struct State;

private:
    std::shared_ptr<State> state_;
    std::unique_ptr<BusServiceThread> service_;
    bool ready_ = false;
};

} // namespace sys::test
