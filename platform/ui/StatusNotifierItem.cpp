#include "platform/ui/StatusNotifierItem.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <systemd/sd-bus.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace ui {
namespace {

constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";

std::string errorText(int code) {
    return std::strerror(code < 0 ? -code : code);
}

} // namespace

struct StatusNotifierItem::Impl {
    sd_bus* bus = nullptr;
    std::vector<sd_bus_slot*> slots;
    sd_bus_slot* registration = nullptr;
    sd_bus_slot* hostQuery = nullptr;
    std::unique_ptr<fnd::RunLoop::Source> source;
    short sourceEvents = 0;
    std::string service;
    std::string id;
    std::string title;
    std::string toolTip;
    bool active = true;
    std::vector<Pixmap> pixmaps;
    bool registered = false;
    bool hostRegistered = false;
    bool inTray = false;
    Handlers handlers;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    ~Impl() {
        *alive = false;
        source.reset();
        sd_bus_slot_unref(registration);
        sd_bus_slot_unref(hostQuery);
        for (sd_bus_slot* slot : slots) {
            sd_bus_slot_unref(slot);
        }
        if (bus) {
            sd_bus_flush_close_unref(bus);
        }
    }

    // Runs a handler from the run loop, outside the bus's dispatch, and only while the item lives.
    void later(std::function<void()> block) {
        std::weak_ptr<bool> weak = alive;
        fnd::RunLoop::main().perform(
            [weak, block = std::move(block)] {
                if (auto a = weak.lock(); a && *a) {
                    block();
                }
            },
            {fnd::kRunLoopCommonModes});
    }

    void updateTray() {
        bool now = registered && hostRegistered;
        if (now != inTray) {
            inTray = now;
            if (handlers.trayChanged) {
                later([this, now] { handlers.trayChanged(now); });
            }
        }
    }

    void emit(const char* signal) {
        if (bus) {
            sd_bus_emit_signal(bus, kItemPath, kItemInterface, signal, "");
            afterSending();
        }
    }

    void afterSending() {
        sd_bus_flush(bus);
        watch();
    }

    // Keeps the run-loop source listening for what the bus needs now.
    void watch() {
        int fd = sd_bus_get_fd(bus);
        int events = sd_bus_get_events(bus);
        short wanted = static_cast<short>((events > 0 ? events : 0) | POLLIN);
        if (fd < 0 || (source && wanted == sourceEvents)) {
            return;
        }
        sourceEvents = wanted;
        source = fnd::RunLoop::main().addFileDescriptor(fd, wanted, [this](short) { process(); },
                                                        {fnd::kRunLoopCommonModes});
    }

    void process() {
        for (int i = 0; i < 64; ++i) {
            int r = sd_bus_process(bus, nullptr);
            if (r <= 0) {
                if (r < 0) {
                    fnd::Log::error("ui", "status item: the session bus failed: " + errorText(r));
                }
                break;
            }
        }
        afterSending();
    }

    void offerToWatcher() {
        registration = sd_bus_slot_unref(registration);
        int r = sd_bus_call_method_async(bus, &registration, kWatcherService, kWatcherPath, kWatcherInterface,
                                         "RegisterStatusNotifierItem", &Impl::onRegistered, this, "s", service.c_str());
        if (r < 0) {
            fnd::Log::error("ui", "status item: could not offer the item to the tray: " + errorText(r));
        }
        queryHost();
    }

    void queryHost() {
        hostQuery = sd_bus_slot_unref(hostQuery);
        sd_bus_call_method_async(bus, &hostQuery, kWatcherService, kWatcherPath, "org.freedesktop.DBus.Properties",
                                 "Get", &Impl::onHostAnswer, this, "ss", kWatcherInterface,
                                 "IsStatusNotifierHostRegistered");
    }

    static int onRegistered(sd_bus_message* reply, void* userdata, sd_bus_error*) {
        auto* self = static_cast<Impl*>(userdata);
        self->registered = !sd_bus_message_is_method_error(reply, nullptr);
        self->updateTray();
        return 1;
    }

    static int onHostAnswer(sd_bus_message* reply, void* userdata, sd_bus_error*) {
        auto* self = static_cast<Impl*>(userdata);
        int host = 0;
        if (!sd_bus_message_is_method_error(reply, nullptr) && sd_bus_message_enter_container(reply, 'v', "b") >= 0 &&
            sd_bus_message_read(reply, "b", &host) >= 0) {
            self->hostRegistered = host != 0;
        }
        self->updateTray();
        return 1;
    }

    static int onNameOwnerChanged(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto* self = static_cast<Impl*>(userdata);
        const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
        if (sd_bus_message_read(message, "sss", &name, &oldOwner, &newOwner) < 0 || !name ||
            std::strcmp(name, kWatcherService) != 0) {
            return 0;
        }
        if (newOwner && *newOwner) {
            self->offerToWatcher(); // a (new) watcher: offer the item again
        } else {
            self->registered = false;
            self->updateTray();
        }
        return 0;
    }

    static int onHostChanged(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto* self = static_cast<Impl*>(userdata);
        self->hostRegistered = std::strcmp(sd_bus_message_get_member(message), "StatusNotifierHostRegistered") == 0;
        self->updateTray();
        return 0;
    }

    static int onClick(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto* self = static_cast<Impl*>(userdata);
        int32_t x = 0, y = 0;
        int r = sd_bus_message_read(message, "ii", &x, &y);
        if (r < 0) {
            return r;
        }
        std::string member = sd_bus_message_get_member(message);
        const auto& h = self->handlers;
        const std::function<void(int, int)>* handler = member == "Activate"            ? &h.activate
                                                       : member == "SecondaryActivate" ? &h.secondaryActivate
                                                                                       : &h.contextMenu;
        if (*handler) {
            self->later([handler, x, y] { (*handler)(x, y); });
        }
        return sd_bus_reply_method_return(message, "");
    }

    static int onScroll(sd_bus_message* message, void*, sd_bus_error*) {
        return sd_bus_reply_method_return(message, "");
    }

    static int getProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                           void* userdata, sd_bus_error*) {
        auto* self = static_cast<Impl*>(userdata);
        std::string_view p = property;
        if (p == "Category") {
            return sd_bus_message_append(reply, "s", "ApplicationStatus");
        }
        if (p == "Id") {
            return sd_bus_message_append(reply, "s", self->id.c_str());
        }
        if (p == "Title") {
            return sd_bus_message_append(reply, "s", self->title.c_str());
        }
        if (p == "Status") {
            return sd_bus_message_append(reply, "s", self->active ? "Active" : "Passive");
        }
        if (p == "WindowId") {
            return sd_bus_message_append(reply, "i", 0);
        }
        if (p == "IconName" || p == "OverlayIconName" || p == "AttentionIconName" || p == "IconThemePath") {
            return sd_bus_message_append(reply, "s", "");
        }
        if (p == "ItemIsMenu") {
            return sd_bus_message_append(reply, "b", 0);
        }
        if (p == "Menu") {
            return sd_bus_message_append(reply, "o", "/NO_DBUSMENU");
        }
        if (p == "IconPixmap") {
            return appendPixmaps(reply, self->pixmaps);
        }
        if (p == "OverlayIconPixmap" || p == "AttentionIconPixmap") {
            return appendPixmaps(reply, {});
        }
        if (p == "ToolTip") {
            int r = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
            if (r >= 0) {
                r = sd_bus_message_append(reply, "s", "");
            }
            if (r >= 0) {
                r = appendPixmaps(reply, {});
            }
            if (r >= 0) {
                r = sd_bus_message_append(reply, "ss", self->title.c_str(), self->toolTip.c_str());
            }
            return r >= 0 ? sd_bus_message_close_container(reply) : r;
        }
        return -ENOENT;
    }

    static int appendPixmaps(sd_bus_message* reply, const std::vector<Pixmap>& pixmaps) {
        int r = sd_bus_message_open_container(reply, 'a', "(iiay)");
        for (const Pixmap& p : pixmaps) {
            if (r >= 0) {
                r = sd_bus_message_open_container(reply, 'r', "iiay");
            }
            if (r >= 0) {
                r = sd_bus_message_append(reply, "ii", p.width, p.height);
            }
            if (r >= 0) {
                r = sd_bus_message_append_array(reply, 'y', p.argb.data(), p.argb.size());
            }
            if (r >= 0) {
                r = sd_bus_message_close_container(reply);
            }
        }
        return r >= 0 ? sd_bus_message_close_container(reply) : r;
    }
};

namespace {

const sd_bus_vtable kItemTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Category", "s", StatusNotifierItem::Impl::getProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Id", "s", StatusNotifierItem::Impl::getProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Title", "s", StatusNotifierItem::Impl::getProperty, 0, 0),
    SD_BUS_PROPERTY("Status", "s", StatusNotifierItem::Impl::getProperty, 0, 0),
    SD_BUS_PROPERTY("WindowId", "i", StatusNotifierItem::Impl::getProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconName", "s", StatusNotifierItem::Impl::getProperty, 0, 0),
    SD_BUS_PROPERTY("IconPixmap", "a(iiay)", StatusNotifierItem::Impl::getProperty, 0, 0),
    SD_BUS_PROPERTY("OverlayIconName", "s", StatusNotifierItem::Impl::getProperty, 0, 0),
    SD_BUS_PROPERTY("OverlayIconPixmap", "a(iiay)", StatusNotifierItem::Impl::getProperty, 0, 0),
    SD_BUS_PROPERTY("AttentionIconName", "s", StatusNotifierItem::Impl::getProperty, 0, 0),
    SD_BUS_PROPERTY("AttentionIconPixmap", "a(iiay)", StatusNotifierItem::Impl::getProperty, 0, 0),
    SD_BUS_PROPERTY("IconThemePath", "s", StatusNotifierItem::Impl::getProperty, 0, 0),
    SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", StatusNotifierItem::Impl::getProperty, 0, 0),
    SD_BUS_PROPERTY("ItemIsMenu", "b", StatusNotifierItem::Impl::getProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Menu", "o", StatusNotifierItem::Impl::getProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("Activate", "ii", "", StatusNotifierItem::Impl::onClick, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SecondaryActivate", "ii", "", StatusNotifierItem::Impl::onClick, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ContextMenu", "ii", "", StatusNotifierItem::Impl::onClick, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Scroll", "is", "", StatusNotifierItem::Impl::onScroll, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("NewTitle", "", 0),
    SD_BUS_SIGNAL("NewIcon", "", 0),
    SD_BUS_SIGNAL("NewToolTip", "", 0),
    SD_BUS_SIGNAL("NewStatus", "s", 0),
    SD_BUS_VTABLE_END,
};

std::atomic<int> gItemCount{0};

} // namespace

StatusNotifierItem::StatusNotifierItem(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

StatusNotifierItem::~StatusNotifierItem() = default;

std::unique_ptr<StatusNotifierItem> StatusNotifierItem::connect(const std::string& id, Handlers handlers,
                                                                const std::string& address) {
    auto impl = std::make_unique<Impl>();
    impl->id = id;
    impl->title = id;
    impl->handlers = std::move(handlers);
    int r = 0;
    if (address.empty()) {
        r = sd_bus_open_user(&impl->bus);
    } else {
        r = sd_bus_new(&impl->bus);
        if (r >= 0) {
            r = sd_bus_set_address(impl->bus, address.c_str());
        }
        if (r >= 0) {
            r = sd_bus_set_bus_client(impl->bus, 1);
        }
        if (r >= 0) {
            r = sd_bus_start(impl->bus);
        }
    }
    if (r < 0) {
        fnd::Log::error("ui", "status item: no session bus (" + errorText(r) + "); the item stays out of the tray");
        return nullptr;
    }
    impl->service = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++gItemCount);
    sd_bus_slot* slot = nullptr;
    r = sd_bus_add_object_vtable(impl->bus, &slot, kItemPath, kItemInterface, kItemTable, impl.get());
    if (r >= 0) {
        impl->slots.push_back(slot);
        r = sd_bus_request_name(impl->bus, impl->service.c_str(), 0);
    }
    if (r < 0) {
        fnd::Log::error("ui", "status item: could not export the item: " + errorText(r));
        return nullptr;
    }
    if (sd_bus_match_signal(impl->bus, &slot, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                            "NameOwnerChanged", &Impl::onNameOwnerChanged, impl.get()) >= 0) {
        impl->slots.push_back(slot);
    }
    for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
        if (sd_bus_match_signal(impl->bus, &slot, kWatcherService, kWatcherPath, kWatcherInterface, signal,
                                &Impl::onHostChanged, impl.get()) >= 0) {
            impl->slots.push_back(slot);
        }
    }
    impl->offerToWatcher();
    impl->afterSending();
    return std::unique_ptr<StatusNotifierItem>(new StatusNotifierItem(std::move(impl)));
}

const std::string& StatusNotifierItem::serviceName() const {
    return impl_->service;
}

bool StatusNotifierItem::isInTray() const {
    return impl_->inTray;
}

void StatusNotifierItem::setTitle(std::string title) {
    impl_->title = std::move(title);
    impl_->emit("NewTitle");
}

void StatusNotifierItem::setToolTip(std::string text) {
    impl_->toolTip = std::move(text);
    impl_->emit("NewToolTip");
}

void StatusNotifierItem::setActive(bool active) {
    impl_->active = active;
    if (impl_->bus) {
        sd_bus_emit_signal(impl_->bus, kItemPath, kItemInterface, "NewStatus", "s", active ? "Active" : "Passive");
        impl_->afterSending();
    }
}

void StatusNotifierItem::setIcon(std::vector<Pixmap> pixmaps) {
    impl_->pixmaps = std::move(pixmaps);
    impl_->emit("NewIcon");
}

} // namespace ui
