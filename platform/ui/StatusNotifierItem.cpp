/*
 * Puts an application's icon, tooltip and menu in the desktop tray by serving two D-Bus objects,
 * one for the item and one for its menu, over sd-bus. Connecting opens the bus, exports both
 * objects, claims a name, subscribes to signals about the tray and then offers the name to the
 * watcher. The main run loop watches the bus's descriptor; when it wakes, queued messages are
 * dispatched to static callbacks, which find their state through the userdata pointer. Setters
 * store the new value and then emit a signal, so the tray comes back to read the property or
 * layout. Application handlers never run inside that dispatch but are queued on the run loop.
 */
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

// The menu protocol marks an access key with "_"; our titles have none, so every underscore is a letter.
std::string menuLabel(const std::string& title) {
    // Doubling turns "a_b" into "a__b", which the tray displays as "a_b" with no access key.
    std::string label;
    for (char c : title) {
        label += c;
        if (c == '_') {
            label += '_';
        }
    }
    return label;
}

// One entry of a{sv} holding a string or a boolean.
int appendEntry(sd_bus_message* m, const char* key, const char* text) {
    // The 'e' container is one dictionary entry, so the caller must already have an a{sv} array
    // open. Like the other append functions here, this one stops at the first negative result and
    // passes it up.
    int r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) {
        r = sd_bus_message_append(m, "sv", key, "s", text);
    }
    return r >= 0 ? sd_bus_message_close_container(m) : r;
}

int appendEntry(sd_bus_message* m, const char* key, bool value) {
    int r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) {
        // sd-bus takes a "b" argument as an int from the variable argument list, hence the cast.
        r = sd_bus_message_append(m, "sv", key, "b", static_cast<int>(value));
    }
    return r >= 0 ? sd_bus_message_close_container(m) : r;
}

std::string errorText(int code) {
    // sd-bus reports failures as negated errno values while strerror wants positive ones, so -2 is
    // looked up as 2.
    return std::strerror(code < 0 ? -code : code);
}

} // namespace

// The state behind one item. Its address is the userdata of the exported objects, the signal
// matches and the pending calls, so it must stay at one place on the heap for as long as the bus
// may dispatch to it.
struct StatusNotifierItem::Impl {
    sd_bus* bus = nullptr;
    // Owns the slots of the exported objects and signal matches; releasing a slot ends that export
    // or subscription.
    std::vector<sd_bus_slot*> slots;
    // The two pending calls to the watcher have slots of their own, so that each can be cancelled
    // when the question is asked again.
    sd_bus_slot* registration = nullptr;
    sd_bus_slot* hostQuery = nullptr;
    std::unique_ptr<fnd::RunLoop::Source> source;
    // The poll events that source was created with, kept so that watch() can tell whether it must
    // be replaced.
    short sourceEvents = 0;
    std::string service;
    std::string id;
    std::string title;
    std::string toolTip;
    bool active = true;
    std::vector<Pixmap> pixmaps;
    // The tray menu: titles, and the ids the tray knows them by. Ids are never reused, so a click on an entry of
    // a layout the tray read before a change reaches no other entry.
    std::vector<std::string> menuTitles;
    std::vector<int32_t> menuIds;
    // Starts at 1 because id 0 stands for the root of the menu.
    int32_t nextMenuId = 1;
    // Sent with each layout and each LayoutUpdated signal, so the tray can tell which state of the
    // menu it has read.
    uint32_t menuRevision = 1;
    // The item counts as being in the tray only while both conditions hold: the watcher accepted
    // it, and some host is there to display it. inTray holds the last combined result, so that
    // only changes are reported.
    bool registered = false;
    bool hostRegistered = false;
    bool inTray = false;
    Handlers handlers;
    // Blocks queued by later() hold only a weak reference to this flag, so they can tell that the
    // item is gone without keeping anything of it alive.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    ~Impl() {
        *alive = false;
        // The source goes first: its callback uses this object and the bus, so the run loop must
        // stop calling it before either is torn down.
        source.reset();
        sd_bus_slot_unref(registration);
        sd_bus_slot_unref(hostQuery);
        for (sd_bus_slot* slot : slots) {
            sd_bus_slot_unref(slot);
        }
        if (bus) {
            // Flushing before closing lets signals and replies that are still queued go out.
            sd_bus_flush_close_unref(bus);
        }
    }

    // Runs a handler from the run loop, outside the bus's dispatch, and only while the item lives.
    void later(std::function<void()> block) {
        // Callers capture a bare this in their blocks, which is valid only because the flag is
        // checked before the block runs. An expired pointer and a false flag both drop the block
        // silently.
        std::weak_ptr<bool> weak = alive;
        fnd::RunLoop::main().perform(
            [weak, block = std::move(block)] {
                if (auto a = weak.lock(); a && *a) {
                    block();
                }
            },
            {fnd::kRunLoopCommonModes});
    }

    // Called after every change to registered or hostRegistered. As inTray starts out false, an
    // item that never reaches the tray causes no report at all.
    void updateTray() {
        bool now = registered && hostRegistered;
        if (now != inTray) {
            inTray = now;
            if (handlers.trayChanged) {
                // The new state is captured by value, so two quick changes produce two reports,
                // each with its own value, even if the state has moved on by the time they run.
                later([this, now] { handlers.trayChanged(now); });
            }
        }
    }

    // For signals without arguments only; the signals for status and menu layout carry values and
    // are sent by their setters.
    void emit(const char* signal) {
        if (bus) {
            sd_bus_emit_signal(bus, kItemPath, kItemInterface, signal, "");
            afterSending();
        }
    }

    // Must follow any sending done outside process(), because sd-bus may only have queued the
    // message. Flushing pushes it out, and the events the bus waits for may have changed by then.
    void afterSending() {
        sd_bus_flush(bus);
        watch();
    }

    // Keeps the run-loop source listening for what the bus needs now.
    void watch() {
        int fd = sd_bus_get_fd(bus);
        int events = sd_bus_get_events(bus);
        // A negative result from sd_bus_get_events is an error code, not a mask, so it counts as
        // no events. POLLIN is always added so that incoming messages wake the loop. With output
        // pending the mask is POLLIN | POLLOUT, or 5; once that is written it falls back to 1 and
        // the source is replaced.
        short wanted = static_cast<short>((events > 0 ? events : 0) | POLLIN);
        // Without the comparison, every message sent would remove the source and add an identical
        // one.
        if (fd < 0 || (source && wanted == sourceEvents)) {
            return;
        }
        sourceEvents = wanted;
        source = fnd::RunLoop::main().addFileDescriptor(fd, wanted, [this](short) { process(); },
                                                        {fnd::kRunLoopCommonModes});
    }

    void process() {
        // One step handles at most one message. Zero means there is nothing left to do and a
        // negative value is an error; the limit of 64 keeps a busy bus from holding up the rest of
        // the run loop.
        for (int i = 0; i < 64; ++i) {
            int r = sd_bus_process(bus, nullptr);
            if (r <= 0) {
                if (r < 0) {
                    fnd::Log::error("ui", "status item: the session bus failed: " + errorText(r));
                }
                break;
            }
        }
        // The callbacks have queued replies by now, so they are flushed once for the whole batch.
        afterSending();
    }

    void offerToWatcher() {
        // Releasing the slot cancels a call still in flight, so a late answer from an earlier
        // watcher cannot overwrite registered. The unref returns null, which also clears the
        // pointer.
        registration = sd_bus_slot_unref(registration);
        // Asynchronous, so a slow or absent watcher does not block the application; onRegistered
        // receives the outcome. Nothing is flushed here: connect() and process() both do that
        // after this returns.
        int r = sd_bus_call_method_async(bus, &registration, kWatcherService, kWatcherPath, kWatcherInterface,
                                         "RegisterStatusNotifierItem", &Impl::onRegistered, this, "s", service.c_str());
        if (r < 0) {
            fnd::Log::error("ui", "status item: could not offer the item to the tray: " + errorText(r));
        }
        // A new watcher may have a different set of hosts, so the host question is asked again
        // with every offer.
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
        // Any error reply counts as a refusal, including the one sd-bus generates itself when the
        // call times out.
        self->registered = !sd_bus_message_is_method_error(reply, nullptr);
        self->updateTray();
        return 1;
    }

    static int onHostAnswer(sd_bus_message* reply, void* userdata, sd_bus_error*) {
        auto* self = static_cast<Impl*>(userdata);
        int host = 0;
        // The Get call wraps its result in a variant, which has to be entered before the boolean
        // can be read. If the call failed or the type differs, hostRegistered keeps its earlier
        // value.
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
        // The subscription covers every name on the bus, so changes to names other than the
        // watcher's are dropped here.
        if (sd_bus_message_read(message, "sss", &name, &oldOwner, &newOwner) < 0 || !name ||
            std::strcmp(name, kWatcherService) != 0) {
            return 0;
        }
        // An empty new owner means that the name was given up, that is, the watcher has gone.
        if (newOwner && *newOwner) {
            self->offerToWatcher(); // a (new) watcher: offer the item again
        } else {
            // Clearing registered is enough to take the item out of the tray; hostRegistered is
            // asked for again when a watcher returns.
            self->registered = false;
            self->updateTray();
        }
        // Zero lets sd-bus go on to other callbacks that match the same signal.
        return 0;
    }

    static int onHostChanged(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto* self = static_cast<Impl*>(userdata);
        // The callback is shared by two signals, and the member name decides: registered gives
        // true, unregistered gives false.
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
        // Three bus methods share this callback. The table routes only Activate, SecondaryActivate
        // and ContextMenu here, so the last branch can only be ContextMenu.
        const std::function<void(int, int)>* handler = member == "Activate"            ? &h.activate
                                                       : member == "SecondaryActivate" ? &h.secondaryActivate
                                                                                       : &h.contextMenu;
        if (*handler) {
            // The pointer leads into handlers, which lives as long as this object, and later()
            // checks that before the block dereferences it.
            self->later([handler, x, y] { (*handler)(x, y); });
        }
        // The caller gets its answer at once, whether or not a handler is set and before it has
        // run.
        return sd_bus_reply_method_return(message, "");
    }

    static int onScroll(sd_bus_message* message, void*, sd_bus_error*) {
        return sd_bus_reply_method_return(message, "");
    }

    // Serves all properties of the item object. The type appended for a name must match the
    // signature declared for it in kItemTable, or sd-bus cannot complete the reply.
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
            return sd_bus_message_append(reply, "o", kMenuPath);
        }
        if (p == "IconPixmap") {
            return appendPixmaps(reply, self->pixmaps);
        }
        if (p == "OverlayIconPixmap" || p == "AttentionIconPixmap") {
            return appendPixmaps(reply, {});
        }
        // The tooltip is a struct of icon name, icon pixmaps, title and text. The title is the
        // item's own, so setTitle changes the tooltip as well.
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


    // The tray menu (com.canonical.dbusmenu): a root (id 0) whose children are the entries.

    // Index of the entry with this id; -1 for the root, -2 for none.
    long menuIndexOf(int32_t id) const {
        // After setMenu with three titles and then with two, the valid ids are 4 and 5: id 5 gives
        // index 1, while id 2 from the old layout gives -2. Callers must rule out -2 first, since
        // the append functions treat any negative index as the root.
        if (id == 0) {
            return -1;
        }
        for (size_t i = 0; i < menuIds.size(); ++i) {
            if (menuIds[i] == id) {
                return static_cast<long>(i);
            }
        }
        return -2;
    }

    int appendMenuProperties(sd_bus_message* m, long index) const {
        int r = sd_bus_message_open_container(m, 'a', "{sv}");
        // The root carries only the mark that it has children; entries carry a label and are
        // always enabled and visible.
        if (r >= 0 && index < 0) {
            r = appendEntry(m, "children-display", "submenu");
        } else if (r >= 0) {
            r = appendEntry(m, "label", menuLabel(menuTitles[static_cast<size_t>(index)]).c_str());
            if (r >= 0) {
                r = appendEntry(m, "enabled", true);
            }
            if (r >= 0) {
                r = appendEntry(m, "visible", true);
            }
        }
        return r >= 0 ? sd_bus_message_close_container(m) : r;
    }

    // (ia{sv}av): the node and, below the root when asked for, its entries.
    int appendMenuNode(sd_bus_message* m, long index, bool withChildren) const {
        // A struct container is opened with its contents only, without parentheses, whereas the
        // variant below needs the complete type "(ia{sv}av)".
        int r = sd_bus_message_open_container(m, 'r', "ia{sv}av");
        if (r >= 0) {
            r = sd_bus_message_append(m, "i", index < 0 ? 0 : menuIds[static_cast<size_t>(index)]);
        }
        if (r >= 0) {
            r = appendMenuProperties(m, index);
        }
        if (r >= 0) {
            // The child array is part of the signature, so it is written even when it stays empty.
            r = sd_bus_message_open_container(m, 'a', "v");
        }
        // Only the root has children, so the recursion ends after one level. The test of r stops
        // the loop at the first entry that fails.
        for (size_t i = 0; r >= 0 && index < 0 && withChildren && i < menuIds.size(); ++i) {
            r = sd_bus_message_open_container(m, 'v', "(ia{sv}av)");
            if (r >= 0) {
                r = appendMenuNode(m, static_cast<long>(i), false);
            }
            if (r >= 0) {
                r = sd_bus_message_close_container(m);
            }
        }
        if (r >= 0) {
            r = sd_bus_message_close_container(m);
        }
        return r >= 0 ? sd_bus_message_close_container(m) : r;
    }

    static int onGetLayout(sd_bus_message* message, void* userdata, sd_bus_error* error) {
        auto* self = static_cast<Impl*>(userdata);
        int32_t parent = 0, depth = 0;
        int r = sd_bus_message_read(message, "ii", &parent, &depth);
        if (r < 0) {
            return r;
        }
        long index = self->menuIndexOf(parent);
        if (index == -2) {
            return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "no menu entry %d", parent);
        }
        sd_bus_message* reply = nullptr;
        r = sd_bus_message_new_method_return(message, &reply);
        if (r >= 0) {
            r = sd_bus_message_append(reply, "u", self->menuRevision);
        }
        if (r >= 0) {
            // The tree is one level deep, so a depth of 0 leaves the entries out and any other
            // value, -1 included, gives all of them.
            r = self->appendMenuNode(reply, index, depth != 0);
        }
        if (r >= 0) {
            r = sd_bus_send(nullptr, reply, nullptr);
        }
        // Drops only the local reference, as a sent message is held by the bus for as long as it
        // needs it. After a failure reply may still be null, which the unref accepts.
        sd_bus_message_unref(reply);
        return r;
    }

    static int onGetGroupProperties(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto* self = static_cast<Impl*>(userdata);
        std::vector<int32_t> ids;
        int r = sd_bus_message_enter_container(message, 'a', "i");
        int32_t id = 0;
        // The read returns 1 for each element and 0 at the end of the array, so a negative r after
        // the loop means that the message could not be read.
        while (r >= 0 && (r = sd_bus_message_read(message, "i", &id)) > 0) {
            ids.push_back(id);
        }
        if (r < 0) {
            return r;
        }
        sd_bus_message* reply = nullptr;
        r = sd_bus_message_new_method_return(message, &reply);
        if (r >= 0) {
            r = sd_bus_message_open_container(reply, 'a', "(ia{sv})");
        }
        for (int32_t wanted : ids) {
            long index = self->menuIndexOf(wanted);
            // Unknown ids are left out of the reply instead of failing the whole request. After an
            // error the remaining ids are passed over and r keeps the error for the return.
            if (r < 0 || index == -2) {
                continue;
            }
            r = sd_bus_message_open_container(reply, 'r', "ia{sv}");
            if (r >= 0) {
                r = sd_bus_message_append(reply, "i", wanted);
            }
            if (r >= 0) {
                r = self->appendMenuProperties(reply, index);
            }
            if (r >= 0) {
                r = sd_bus_message_close_container(reply);
            }
        }
        if (r >= 0) {
            r = sd_bus_message_close_container(reply);
        }
        if (r >= 0) {
            r = sd_bus_send(nullptr, reply, nullptr);
        }
        sd_bus_message_unref(reply);
        return r;
    }

    static int onGetMenuProperty(sd_bus_message* message, void* userdata, sd_bus_error* error) {
        auto* self = static_cast<Impl*>(userdata);
        int32_t id = 0;
        const char* name = nullptr;
        int r = sd_bus_message_read(message, "is", &id, &name);
        if (r < 0) {
            return r;
        }
        long index = self->menuIndexOf(id);
        std::string_view n = name ? name : "";
        // This check also protects the lookups below: "label" gets past it only with an index of 0
        // or more, so menuTitles is never indexed with -1 or -2.
        if (index == -2 || (index >= 0 && n != "label" && n != "enabled" && n != "visible") ||
            (index < 0 && n != "children-display")) {
            return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "no property %s of menu entry %d", name, id);
        }
        if (n == "label") {
            return sd_bus_reply_method_return(message, "v", "s",
                                              menuLabel(self->menuTitles[static_cast<size_t>(index)]).c_str());
        }
        if (n == "children-display") {
            return sd_bus_reply_method_return(message, "v", "s", "submenu");
        }
        // Only "enabled" and "visible" are left here, and both are true for every entry.
        return sd_bus_reply_method_return(message, "v", "b", 1);
    }

    // A click on an entry runs its handler later, from the run loop, as tray clicks do.
    bool menuEvent(int32_t id, const char* eventId) {
        long index = menuIndexOf(id);
        if (index == -2) {
            // The result says whether the id exists, not whether a handler ran; other events and
            // clicks on the root are accepted without effect.
            return false;
        }
        if (index >= 0 && eventId && std::strcmp(eventId, "clicked") == 0 && handlers.menuEntryClicked) {
            auto i = static_cast<size_t>(index);
            later([this, i] { handlers.menuEntryClicked(i); });
        }
        return true;
    }

    static int onMenuEvent(sd_bus_message* message, void* userdata, sd_bus_error* error) {
        auto* self = static_cast<Impl*>(userdata);
        int32_t id = 0;
        const char* eventId = nullptr;
        int r = sd_bus_message_read(message, "is", &id, &eventId);
        if (r < 0) {
            return r;
        }
        if (!self->menuEvent(id, eventId)) {
            return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "no menu entry %d", id);
        }
        return sd_bus_reply_method_return(message, "");
    }

    static int onMenuEventGroup(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto* self = static_cast<Impl*>(userdata);
        std::vector<int32_t> unknown;
        int r = sd_bus_message_enter_container(message, 'a', "(isvu)");
        while (r >= 0) {
            // Returns 0 at the end of the array, which leaves the loop without an error.
            r = sd_bus_message_enter_container(message, 'r', "isvu");
            if (r <= 0) {
                break;
            }
            int32_t id = 0;
            const char* eventId = nullptr;
            r = sd_bus_message_read(message, "is", &id, &eventId);
            if (r >= 0) {
                // The event's data and timestamp are not used, but they must be skipped because a
                // container can be left only once it has been read to its end.
                r = sd_bus_message_skip(message, "vu");
            }
            if (r >= 0) {
                r = sd_bus_message_exit_container(message);
            }
            if (r >= 0 && !self->menuEvent(id, eventId)) {
                // Unknown ids are collected while the other events still take effect. With entries
                // 4 and 5 in the menu, clicks on 4 and 9 queue the handler for 4 and return [9].
                unknown.push_back(id);
            }
        }
        if (r < 0) {
            return r;
        }
        return replyWithIds(message, {}, unknown, false);
    }

    static int onAboutToShow(sd_bus_message* message, void* userdata, sd_bus_error* error) {
        auto* self = static_cast<Impl*>(userdata);
        int32_t id = 0;
        int r = sd_bus_message_read(message, "i", &id);
        if (r < 0) {
            return r;
        }
        if (self->menuIndexOf(id) == -2) {
            return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "no menu entry %d", id);
        }
        // The entries are always up to date: the layout changes only through setMenu, which says so.
        return sd_bus_reply_method_return(message, "b", 0);
    }

    static int onAboutToShowGroup(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto* self = static_cast<Impl*>(userdata);
        std::vector<int32_t> unknown;
        int r = sd_bus_message_enter_container(message, 'a', "i");
        int32_t id = 0;
        while (r >= 0 && (r = sd_bus_message_read(message, "i", &id)) > 0) {
            if (self->menuIndexOf(id) == -2) {
                unknown.push_back(id);
            }
        }
        if (r < 0) {
            return r;
        }
        // The first array would list entries that need an update and is always empty; the second
        // lists the ids that were not found.
        return replyWithIds(message, {}, unknown, true);
    }

    // Replies "ai" (or "aiai", the first array first).
    static int replyWithIds(sd_bus_message* message, const std::vector<int32_t>& first,
                            const std::vector<int32_t>& second, bool both) {
        sd_bus_message* reply = nullptr;
        int r = sd_bus_message_new_method_return(message, &reply);
        if (r >= 0 && both) {
            // The size is in bytes, not elements: two ids make 8. An empty vector still writes an
            // array, of length zero.
            r = sd_bus_message_append_array(reply, 'i', first.data(), first.size() * sizeof(int32_t));
        }
        if (r >= 0) {
            r = sd_bus_message_append_array(reply, 'i', second.data(), second.size() * sizeof(int32_t));
        }
        if (r >= 0) {
            r = sd_bus_send(nullptr, reply, nullptr);
        }
        sd_bus_message_unref(reply);
        return r;
    }

    static int getMenuBusProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                                  void*, sd_bus_error*) {
        std::string_view p = property;
        if (p == "Version") {
            return sd_bus_message_append(reply, "u", 3u);
        }
        if (p == "TextDirection") {
            return sd_bus_message_append(reply, "s", "ltr");
        }
        if (p == "Status") {
            return sd_bus_message_append(reply, "s", "normal");
        }
        if (p == "IconThemePath") {
            // For an array the argument after the type is the number of elements, so this is an
            // empty list of strings.
            return sd_bus_message_append(reply, "as", 0);
        }
        return -ENOENT;
    }

    // Also called with an empty list, for properties that must be present but have no image. The
    // pixel bytes are copied into the message as they stand, with no conversion.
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

// sd-bus keeps a pointer to this table, so it must outlive every connection that uses it.
// Properties marked constant never change during an item's life; those a setter can change are
// left unmarked. The unprivileged flag lets ordinary clients such as the tray call the methods.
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

// The signatures here are a contract with the callbacks: each must read its arguments and build
// its reply in exactly these types.
const sd_bus_vtable kMenuTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Version", "u", StatusNotifierItem::Impl::getMenuBusProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("TextDirection", "s", StatusNotifierItem::Impl::getMenuBusProperty, 0,
                    SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", StatusNotifierItem::Impl::getMenuBusProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconThemePath", "as", StatusNotifierItem::Impl::getMenuBusProperty, 0,
                    SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", StatusNotifierItem::Impl::onGetLayout,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})", StatusNotifierItem::Impl::onGetGroupProperties,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetProperty", "is", "v", StatusNotifierItem::Impl::onGetMenuProperty, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Event", "isvu", "", StatusNotifierItem::Impl::onMenuEvent, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", StatusNotifierItem::Impl::onMenuEventGroup,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShow", "i", "b", StatusNotifierItem::Impl::onAboutToShow, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", StatusNotifierItem::Impl::onAboutToShowGroup,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
    SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
    SD_BUS_SIGNAL("ItemActivationRequested", "iu", 0),
    SD_BUS_VTABLE_END,
};

// Shared by all items of the process, so that each gets a bus name of its own.
std::atomic<int> gItemCount{0};

} // namespace

StatusNotifierItem::StatusNotifierItem(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here because destroying the unique_ptr needs the complete Impl type.
StatusNotifierItem::~StatusNotifierItem() = default;

// Returns null if the bus cannot be reached or the item cannot be exported; dropping impl then
// releases whatever was set up so far. A missing tray is not a failure: the item exists and is
// offered once a watcher appears.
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
            // Makes the connection say hello to a message bus instead of treating the address as a
            // direct peer; it must be set before the start.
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
    // The first item of process 4242 becomes "org.kde.StatusNotifierItem-4242-1", the second ends
    // in "-2".
    impl->service = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++gItemCount);
    sd_bus_slot* slot = nullptr;
    r = sd_bus_add_object_vtable(impl->bus, &slot, kItemPath, kItemInterface, kItemTable, impl.get());
    if (r >= 0) {
        impl->slots.push_back(slot);
        r = sd_bus_add_object_vtable(impl->bus, &slot, kMenuPath, kMenuInterface, kMenuTable, impl.get());
    }
    if (r >= 0) {
        impl->slots.push_back(slot);
        // The name is claimed after both objects are in place, so whoever sees it appear can
        // already query them. With no flags set, a name owned by someone else is an error.
        r = sd_bus_request_name(impl->bus, impl->service.c_str(), 0);
    }
    if (r < 0) {
        fnd::Log::error("ui", "status item: could not export the item: " + errorText(r));
        return nullptr;
    }
    // Subscribing before the first offer means that a watcher starting in between is noticed. A
    // failed match is tolerated, and slot is then not stored, since it still holds the previous
    // one and would be released twice.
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
    // Sends the queued calls and creates the first run-loop source; until then no reply could wake
    // the loop.
    impl->afterSending();
    return std::unique_ptr<StatusNotifierItem>(new StatusNotifierItem(std::move(impl)));
}

const std::string& StatusNotifierItem::serviceName() const {
    return impl_->service;
}

bool StatusNotifierItem::isInTray() const {
    // Changes before the trayChanged handler runs, since that is queued, so a caller may see the
    // new value first.
    return impl_->inTray;
}

void StatusNotifierItem::setTitle(std::string title) {
    // Stored before the signal goes out: NewTitle carries no text, so the tray reads the property
    // back and must find the new value.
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
        // Unlike the other item signals, this one carries the new status itself, so emit() cannot
        // send it.
        sd_bus_emit_signal(impl_->bus, kItemPath, kItemInterface, "NewStatus", "s", active ? "Active" : "Passive");
        impl_->afterSending();
    }
}

void StatusNotifierItem::setIcon(std::vector<Pixmap> pixmaps) {
    if (pixmaps == impl_->pixmaps) {
        return; // the tray would only read the same pixels again
    }
    impl_->pixmaps = std::move(pixmaps);
    impl_->emit("NewIcon");
}

const std::vector<StatusNotifierItem::Pixmap>& StatusNotifierItem::icon() const {
    return impl_->pixmaps;
}

void StatusNotifierItem::setMenu(std::vector<std::string> titles) {
    Impl& d = *impl_;
    d.menuTitles = std::move(titles);
    d.menuIds.clear();
    for (size_t i = 0; i < d.menuTitles.size(); ++i) {
        // menuIds and menuTitles must stay the same length, with equal positions belonging
        // together. Every call hands out new ids, even for unchanged titles: three titles get 1 to
        // 3, and two more in a later call get 4 and 5.
        d.menuIds.push_back(d.nextMenuId++);
    }
    ++d.menuRevision;
    if (d.bus) {
        // The trailing 0 is the root's id, so the tray takes the whole menu as changed. The
        // revision was raised beforehand, so the signal and a later GetLayout agree; the first
        // call announces 2.
        sd_bus_emit_signal(d.bus, kMenuPath, kMenuInterface, "LayoutUpdated", "ui", d.menuRevision, 0);
        d.afterSending();
    }
}

} // namespace ui
