#include "platform/system/testsupport/FakeDesktopServices.h"

#include <systemd/sd-bus.h>

namespace sys::test {

struct FakeDesktopServices::State {
    sd_bus_slot* portal = nullptr;
    sd_bus_slot* fileManager = nullptr;
    std::vector<std::string> opened;
    std::vector<std::vector<std::string>> shown;

    ~State() {
        sd_bus_slot_unref(portal);
        sd_bus_slot_unref(fileManager);
    }

    static int openURI(sd_bus_message* message, void* userdata, sd_bus_error*) {
        const char *parent, *uri;
        if (sd_bus_message_read(message, "ss", &parent, &uri) < 0) {
            return -EINVAL;
        }
        static_cast<State*>(userdata)->opened.push_back(uri);
        return sd_bus_reply_method_return(message, "o", "/org/freedesktop/portal/desktop/request/1_1/t");
    }

    static int showItems(sd_bus_message* message, void* userdata, sd_bus_error*) {
        char** uris = nullptr;
        if (sd_bus_message_read_strv(message, &uris) < 0) {
            return -EINVAL;
        }
        std::vector<std::string> items;
        for (char** uri = uris; uri && *uri; ++uri) {
            items.push_back(*uri);
            free(*uri);
        }
        free(uris);
        static_cast<State*>(userdata)->shown.push_back(std::move(items));
        return sd_bus_reply_method_return(message, "");
    }
};

namespace {

const sd_bus_vtable kPortalTable[] = {SD_BUS_VTABLE_START(0),
                                      SD_BUS_METHOD("OpenURI", "ssa{sv}", "o", &FakeDesktopServices::State::openURI, 0),
                                      SD_BUS_VTABLE_END};

const sd_bus_vtable kFileManagerTable[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_METHOD("ShowItems", "ass", "", &FakeDesktopServices::State::showItems, 0),
    SD_BUS_VTABLE_END};

} // namespace

FakeDesktopServices::FakeDesktopServices(const std::string& address, bool portal, bool fileManager)
    : state_(std::make_shared<State>()), service_(std::make_unique<BusServiceThread>(address)) {
    service_->run([&](sd_bus* bus) {
        ready_ = true;
        if (portal) {
            ready_ = ready_ &&
                     sd_bus_add_object_vtable(bus, &state_->portal, "/org/freedesktop/portal/desktop",
                                              "org.freedesktop.portal.OpenURI", kPortalTable, state_.get()) >= 0 &&
                     sd_bus_request_name(bus, "org.freedesktop.portal.Desktop", 0) >= 0;
        }
        if (fileManager) {
            ready_ = ready_ &&
                     sd_bus_add_object_vtable(bus, &state_->fileManager, "/org/freedesktop/FileManager1",
                                              "org.freedesktop.FileManager1", kFileManagerTable, state_.get()) >= 0 &&
                     sd_bus_request_name(bus, "org.freedesktop.FileManager1", 0) >= 0;
        }
    });
}

FakeDesktopServices::~FakeDesktopServices() {
    service_.reset();
}

std::vector<std::string> FakeDesktopServices::openedURIs() {
    std::vector<std::string> opened;
    service_->run([&](sd_bus*) { opened = state_->opened; });
    return opened;
}

std::vector<std::vector<std::string>> FakeDesktopServices::shownItems() {
    std::vector<std::vector<std::string>> shown;
    service_->run([&](sd_bus*) { shown = state_->shown; });
    return shown;
}

} // namespace sys::test
