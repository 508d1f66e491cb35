/*
 * Plays the part of a desktop tray over sd-bus, for tests that click a tray item and read back
 * what it shows. Work goes as jobs to the peer's thread, which alone uses the connection. Clicks
 * are posted and forgotten. A read sends its call from that thread, lets the reply callback parse
 * the answer there and raise a flag, while the calling thread turns the main run loop until it
 * sees the flag. Results live in shared pointers, so a reply that comes after the caller gave up
 * still writes to live memory.
 */
#include "platform/ui/testsupport/FakeStatusNotifierHost.h"

#include <systemd/sd-bus.h>

#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>

namespace ui::test {
namespace {

constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
// Shorter than the 10 s that waitFor allows, so a silent item ends in sd-bus's own timeout error,
// handled like any error reply, before the wait gives up.
constexpr uint64_t kReplyTimeoutUsec = 5'000'000;

// Numbers the hosts of one process, from 1; together with the process id it gives each its own bus
// name.
std::atomic<int> gHostCount{0};

// One call whose answer the main thread waits for; the parser runs on the peer's thread.
struct Pending {
    // Set after `parse` has returned, so a main thread that sees true also sees everything the
    // parser wrote.
    std::atomic<bool> done{false};
    std::function<void(sd_bus_message*)> parse;
};

// Finishes a call made by callAndWait. An error reply skips the parser, so the caller's result
// keeps its initial value, but `done` is set either way to end the wait.
int onReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto* holder = static_cast<std::shared_ptr<Pending>*>(userdata);
    if (!sd_bus_message_is_method_error(reply, nullptr) && (*holder)->parse) {
        (*holder)->parse(reply);
    }
    (*holder)->done = true;
    // This callback owns the heap-allocated holder; deleting it drops one reference, and Pending
    // lives on while the waiting caller has its own.
    delete holder;
    return 0;
}

// Runs on the peer's thread while tests read the counter from theirs, hence the atomic.
int countSignal(sd_bus_message*, void* userdata, sd_bus_error*) {
    ++*static_cast<std::atomic<int>*>(userdata);
    return 0;
}

// Without a reply callback a refusal goes unnoticed, as does a missing watcher; onWatcherOwner
// makes up for the latter by registering again.
void registerWith(sd_bus* bus, const std::string& name) {
    sd_bus_call_method_async(bus, nullptr, StatusNotifierItem::kWatcherService, StatusNotifierItem::kWatcherPath,
                             kWatcherInterface, "RegisterStatusNotifierHost", nullptr, nullptr, "s", name.c_str());
}

int onWatcherOwner(sd_bus_message* m, void* userdata, sd_bus_error*) {
    const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
    // The signal carries a name, its old owner and its new one. With the watcher's name, ("",
    // ":1.7") means it has appeared and registers the host; (":1.7", "") means it has left and is
    // ignored.
    if (sd_bus_message_read(m, "sss", &name, &oldOwner, &newOwner) >= 0 && name &&
        std::strcmp(name, StatusNotifierItem::kWatcherService) == 0 && newOwner && *newOwner) {
        registerWith(sd_bus_message_get_bus(m), *static_cast<std::string*>(userdata));
    }
    return 0;
}

// Reads a variant holding one basic value of type `type` ('s', 'o' or 'b').
template <typename T>
void readVariant(sd_bus_message* m, char type, T* out) {
    // sd-bus checks the signature on entering, so a variant of another type leaves `out`
    // untouched. For 'b' it writes an int, so T must be int; for 's' and 'o' it gives a pointer
    // into the message, to be copied before the message is released.
    char signature[2] = {type, 0};
    if (sd_bus_message_enter_container(m, 'v', signature) >= 0) {
        sd_bus_message_read_basic(m, type, out);
        sd_bus_message_exit_container(m);
    }
}

} // namespace

FakeStatusNotifierHost::FakeStatusNotifierHost(const std::string& busAddress)
    : name_("org.kde.StatusNotifierHost-" + std::to_string(getpid()) + "-" + std::to_string(++gHostCount)),
      peer_(busAddress) {
    // run() waits for the job, so the setup is normally done when the constructor returns. The
    // matches come before the registration: signals that items send on learning of the tray are
    // counted, and a watcher appearing in between is noticed.
    peer_.run([this](sd_bus* bus) {
        sd_bus_request_name(bus, name_.c_str(), 0);
        sd_bus_match_signal(bus, nullptr, nullptr, nullptr, StatusNotifierItem::kItemInterface, "NewIcon", countSignal,
                            newIcons_.get());
        sd_bus_match_signal(bus, nullptr, nullptr, nullptr, StatusNotifierItem::kMenuInterface, "LayoutUpdated",
                            countSignal, layoutUpdates_.get());
        sd_bus_match_signal(bus, nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                            "NameOwnerChanged", onWatcherOwner, &name_);
        registerWith(bus, name_);
    });
}

FakeStatusNotifierHost::~FakeStatusNotifierHost() = default;

// `method` is captured as a bare pointer and read later on the peer's thread, so it must outlive
// the job; the string literals passed below do.
void FakeStatusNotifierHost::click(const std::string& item, const char* method, int x, int y) {
    peer_.post([item, method, x, y](sd_bus* bus) {
        sd_bus_call_method_async(bus, nullptr, item.c_str(), StatusNotifierItem::kItemPath,
                                 StatusNotifierItem::kItemInterface, method, nullptr, nullptr, "ii", x, y);
    });
}

void FakeStatusNotifierHost::activate(const std::string& item, int x, int y) {
    click(item, "Activate", x, y);
}

void FakeStatusNotifierHost::secondaryActivate(const std::string& item, int x, int y) {
    click(item, "SecondaryActivate", x, y);
}

void FakeStatusNotifierHost::contextMenu(const std::string& item, int x, int y) {
    click(item, "ContextMenu", x, y);
}

namespace {

// Sends a method call built by `build` and waits for its answer, which `parse` reads.
void callAndWait(FakeBusPeer& peer, std::string service, std::string path, std::string interface, std::string member,
                 std::function<int(sd_bus_message*)> build, std::function<void(sd_bus_message*)> parse) {
    // Shared by this function, the job and the reply callback, so whichever finishes last frees
    // it, even after a wait that timed out.
    auto pending = std::make_shared<Pending>();
    pending->parse = std::move(parse);
    // Captures by copy, because the job may run after this function has returned.
    peer.post([=](sd_bus* bus) {
        sd_bus_message* m = nullptr;
        int r = sd_bus_message_new_method_call(bus, &m, service.c_str(), path.c_str(), interface.c_str(),
                                               member.c_str());
        if (r >= 0 && build) {
            r = build(m);
        }
        // The C callback takes a plain pointer, so a reference is put on the heap for it; onReply
        // deletes it.
        auto* holder = new std::shared_ptr<Pending>(pending);
        if (r >= 0) {
            r = sd_bus_call_async(bus, nullptr, m, onReply, holder, kReplyTimeoutUsec);
        }
        // A call that was not sent gets no callback, so the holder is freed here and `done` set;
        // otherwise the caller would wait out the full 10 s.
        if (r < 0) {
            delete holder;
            pending->done = true;
        }
        // sd-bus keeps its own reference to a message it has queued; a null message, from a failed
        // creation, is accepted too.
        sd_bus_message_unref(m);
    });
    FakeBusPeer::waitFor([&] { return pending->done.load(); });
}

// Get takes the interface and the property name and answers with one variant, which is why each
// parser starts by entering or reading a 'v'.
void getProperty(FakeBusPeer& peer, const std::string& item, const std::string& name,
                 std::function<void(sd_bus_message*)> parse) {
    callAndWait(
        peer, item, StatusNotifierItem::kItemPath, kProperties, "Get",
        [name](sd_bus_message* m) { return sd_bus_message_append(m, "ss", StatusNotifierItem::kItemInterface,
                                                                 name.c_str()); },
        std::move(parse));
}

} // namespace

std::string FakeStatusNotifierHost::stringProperty(const std::string& item, const std::string& name) {
    auto value = std::make_shared<std::string>();
    getProperty(peer_, item, name, [value](sd_bus_message* m) {
        const char* s = nullptr;
        readVariant(m, 's', &s);
        *value = s ? s : "";
    });
    return *value;
}

bool FakeStatusNotifierHost::boolProperty(const std::string& item, const std::string& name) {
    // An int rather than a bool, since sd-bus stores an int through the pointer.
    auto value = std::make_shared<int>(0);
    getProperty(peer_, item, name, [value](sd_bus_message* m) { readVariant(m, 'b', value.get()); });
    return *value != 0;
}

std::string FakeStatusNotifierHost::menuPath(const std::string& item) {
    auto value = std::make_shared<std::string>();
    getProperty(peer_, item, "Menu", [value](sd_bus_message* m) {
        const char* s = nullptr;
        // The Menu property is an object path; asking for 's' would be refused as a type mismatch.
        readVariant(m, 'o', &s);
        *value = s ? s : "";
    });
    return *value;
}

std::vector<StatusNotifierItem::Pixmap> FakeStatusNotifierHost::iconPixmaps(const std::string& item) {
    auto pixmaps = std::make_shared<std::vector<StatusNotifierItem::Pixmap>>();
    getProperty(peer_, item, "IconPixmap", [pixmaps](sd_bus_message* m) {
        if (sd_bus_message_enter_container(m, 'v', "a(iiay)") < 0 ||
            sd_bus_message_enter_container(m, 'a', "(iiay)") < 0) {
            return;
        }
        // Entering gives 1 for each picture, 0 at the end of the array and a negative number on
        // failure; the last two end the loop.
        while (sd_bus_message_enter_container(m, 'r', "iiay") > 0) {
            StatusNotifierItem::Pixmap p;
            const void* data = nullptr;
            size_t size = 0;
            if (sd_bus_message_read(m, "ii", &p.width, &p.height) >= 0 &&
                sd_bus_message_read_array(m, 'y', &data, &size) >= 0) {
                // The bytes belong to the message, so they are copied out before it goes.
                const auto* bytes = static_cast<const uint8_t*>(data);
                p.argb.assign(bytes, bytes + size);
                pixmaps->push_back(std::move(p));
            }
            sd_bus_message_exit_container(m);
        }
    });
    return *pixmaps;
}

std::vector<FakeStatusNotifierHost::MenuEntry> FakeStatusNotifierHost::menuEntries(const std::string& item) {
    std::string path = menuPath(item);
    // An empty path means no usable answer, and "/NO_DBUSMENU" is what an item without a menu may
    // report; neither is worth a GetLayout call.
    if (path.empty() || path == "/NO_DBUSMENU") {
        return {};
    }
    auto entries = std::make_shared<std::vector<MenuEntry>>();
    // Asks from the root (0), to full depth (-1), with an empty list of property names (the last 0
    // is its length), which requests all properties.
    callAndWait(
        peer_, item, path, StatusNotifierItem::kMenuInterface, "GetLayout",
        [](sd_bus_message* m) { return sd_bus_message_append(m, "iias", 0, -1, 0); },
        [entries](sd_bus_message* m) {
            uint32_t revision = 0;
            int32_t rootId = 0;
            // The reply is a revision and the root's struct of id, properties and children. The
            // root's own values are read past to reach the children.
            if (sd_bus_message_read(m, "u", &revision) < 0 || sd_bus_message_enter_container(m, 'r', "ia{sv}av") < 0 ||
                sd_bus_message_read(m, "i", &rootId) < 0 || sd_bus_message_skip(m, "a{sv}") < 0 ||
                sd_bus_message_enter_container(m, 'a', "v") < 0) {
                return;
            }
            // Each child is a struct wrapped in a variant, so two containers are entered here and
            // two left at the end.
            while (sd_bus_message_enter_container(m, 'v', "(ia{sv}av)") > 0) {
                MenuEntry entry;
                sd_bus_message_enter_container(m, 'r', "ia{sv}av");
                sd_bus_message_read(m, "i", &entry.id);
                sd_bus_message_enter_container(m, 'a', "{sv}");
                while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
                    const char* key = nullptr;
                    sd_bus_message_read(m, "s", &key);
                    std::string_view k = key ? key : "";
                    if (k == "label") {
                        const char* label = nullptr;
                        readVariant(m, 's', &label);
                        entry.label = label ? label : "";
                    } else if (k == "enabled" || k == "visible") {
                        // Starts as true, the protocol's default, so a value that is not a boolean
                        // leaves the entry enabled or visible; an absent key does the same through
                        // MenuEntry's initial values.
                        int flag = 1;
                        readVariant(m, 'b', &flag);
                        (k == "enabled" ? entry.enabled : entry.visible) = flag != 0;
                    } else {
                        // An unwanted value must still be consumed: sd-bus refuses to leave a
                        // container with unread content, and the loop would lose its place.
                        sd_bus_message_skip(m, "v");
                    }
                    sd_bus_message_exit_container(m);
                }
                sd_bus_message_exit_container(m);
                // Nested submenus are passed over, so the result holds the top level alone.
                sd_bus_message_skip(m, "av");
                sd_bus_message_exit_container(m);
                sd_bus_message_exit_container(m);
                entries->push_back(std::move(entry));
            }
        });
    return *entries;
}

void FakeStatusNotifierHost::clickMenuEntry(const std::string& item, int32_t id) {
    // Event takes the entry's id, the event's name, a variant of data (here the int 0) and a
    // timestamp (here 0). It goes to the fixed menu path, without asking the item for its Menu
    // property as menuEntries does.
    peer_.post([item, id](sd_bus* bus) {
        sd_bus_call_method_async(bus, nullptr, item.c_str(), StatusNotifierItem::kMenuPath,
                                 StatusNotifierItem::kMenuInterface, "Event", nullptr, nullptr, "isvu", id, "clicked",
                                 "i", 0, 0u);
    });
}

std::optional<bool> FakeStatusNotifierHost::aboutToShow(const std::string& item, int32_t id) {
    // Stays empty unless a boolean is read, which keeps "no" apart from "no answer".
    auto answer = std::make_shared<std::optional<bool>>();
    callAndWait(
        peer_, item, StatusNotifierItem::kMenuPath, StatusNotifierItem::kMenuInterface, "AboutToShow",
        [id](sd_bus_message* m) { return sd_bus_message_append(m, "i", id); },
        [answer](sd_bus_message* m) {
            int needed = 0;
            if (sd_bus_message_read(m, "b", &needed) >= 0) {
                *answer = needed != 0;
            }
        });
    return *answer;
}

} // namespace ui::test
