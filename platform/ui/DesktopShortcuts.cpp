/*
 * Keeps an up-to-date list of the shortcuts the desktop has taken and publishes it as an immutable
 * snapshot. At creation Impl sets up a watcher for each configured source and reads them once. A
 * later change marks its source dirty and queues one reading on the main run loop, which refreshes
 * the dirty sources, joins the three lists and swaps the snapshot if the result differs. Callbacks
 * hold Impl weakly, so those that arrive after the owner is gone do nothing.
 */
#include "platform/ui/DesktopShortcuts.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/DesktopShortcutsFileWatch.h"
#include "platform/ui/DesktopShortcutsGnome.h"
#include "platform/ui/DesktopShortcutsKde.h"
#include "platform/ui/DesktopShortcutsKeymap.h"
#include "platform/ui/DesktopShortcutsPropertyList.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string_view>

namespace ui {
namespace {

constexpr const char* kLogComponent = "DesktopShortcuts";
constexpr const char* kKdeFileName = "kglobalshortcutsrc";

// Desktops whose window manager and settings daemon keep their shortcuts in GNOME's schemas.
constexpr std::string_view kGnomeDesktops[] = {"GNOME", "GNOME-Classic", "GNOME-Flashback", "ubuntu",
                                               "Unity", "Budgie",        "Pantheon"};

// XDG_CURRENT_DESKTOP is a colon-separated list ("ubuntu:GNOME").
template <typename Match> bool sessionDesktopIs(Match match) {
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    std::string_view rest = desktops ? desktops : "";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        if (match(rest.substr(0, colon))) {
            return true;
        }
        // The last entry has no colon after it, so the whole rest is removed and the loop ends.
        rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
    }
    return false;
}

} // namespace

struct DesktopShortcuts::Impl : std::enable_shared_from_this<Impl> {
    // Bit values, so that several changed sources can be gathered in dirty.
    enum Source { Gnome = 1, Kde = 2, PropertyList = 4 };

    explicit Impl(Sources s) : sources(std::move(s)) {}

    Sources sources;
    // Passed as the notification's object; not owned. Set before start().
    const DesktopShortcuts* owner = nullptr;
    std::unique_ptr<DesktopShortcutsKeymap> keymap;
    std::unique_ptr<DesktopShortcutsGnome> gnome;
    std::unique_ptr<DesktopShortcutsFileWatch> kdeWatch;
    std::unique_ptr<DesktopShortcutsFileWatch> propertyListWatch;
    // The last reading of each source is kept apart, so that a change in one does not require
    // reading the others again.
    std::vector<DesktopShortcut> gnomeShortcuts;
    std::vector<DesktopShortcut> kdeShortcuts;
    std::vector<DesktopShortcut> propertyListShortcuts;
    // Atomic because other threads may load it while the main thread stores a new one. It starts
    // as an empty snapshot, so load() never yields null.
    std::atomic<std::shared_ptr<const DesktopShortcutsSnapshot>> snapshot{
        std::make_shared<const DesktopShortcutsSnapshot>()};
    // Sources that changed since the last reading, and whether a reading is on its way.
    int dirty = 0;
    bool readPending = false;

    void start() {
        std::weak_ptr<Impl> weak = weak_from_this();
        auto changed = [weak](Source source) {
            return [weak, source] {
                if (auto self = weak.lock()) {
                    self->sourceChanged(source);
                }
            };
        };
        // Both GNOME's and KDE's shortcuts name keys that need a layout to become key codes. If no
        // keymap can be made, those two sources stay empty; the property list works without one.
        if (sources.gnome || !sources.kdeFile.empty()) {
            keymap = DesktopShortcutsKeymap::create(sources.layout, sources.variant);
        }
        if (keymap && sources.gnome) {
            gnome = std::make_unique<DesktopShortcutsGnome>(sources.schemaDirectory, changed(Gnome));
        }
        if (keymap && !sources.kdeFile.empty()) {
            kdeWatch = std::make_unique<DesktopShortcutsFileWatch>(sources.kdeFile, changed(Kde));
        }
        if (!sources.propertyListFile.empty()) {
            propertyListWatch =
                std::make_unique<DesktopShortcutsFileWatch>(sources.propertyListFile, changed(PropertyList));
        }
        // The watchers exist before this first reading, so a change made during it is still
        // reported. It posts nothing, as the owner is still being constructed.
        dirty = Gnome | Kde | PropertyList;
        read(false);
    }

    // Several changes in a row (a settings tool writing many keys) are read once.
    void sourceChanged(Source source) {
        dirty |= source;
        if (readPending) {
            return;
        }
        readPending = true;
        std::weak_ptr<Impl> weak = weak_from_this();
        // Deferred to a later turn of the run loop; changes reported until then only add their bit
        // to dirty.
        fnd::RunLoop::main().perform(
            [weak] {
                if (auto self = weak.lock()) {
                    // Cleared before reading, so that a change reported while observers handle the
                    // notification queues a reading of its own.
                    self->readPending = false;
                    self->read(true);
                }
            },
            {fnd::kRunLoopCommonModes});
    }

    void read(bool notify) {
        if ((dirty & Gnome) && gnome) {
            gnomeShortcuts = gnome->read(*keymap);
        }
        if ((dirty & Kde) && keymap && !sources.kdeFile.empty()) {
            kdeShortcuts = DesktopShortcutsKde::read(sources.kdeFile, *keymap);
        }
        if ((dirty & PropertyList) && !sources.propertyListFile.empty()) {
            propertyListShortcuts = DesktopShortcutsPropertyList::read(sources.propertyListFile);
        }
        dirty = 0;
        std::vector<DesktopShortcut> all = gnomeShortcuts;
        all.insert(all.end(), kdeShortcuts.begin(), kdeShortcuts.end());
        all.insert(all.end(), propertyListShortcuts.begin(), propertyListShortcuts.end());
        // The order of the entries counts in this comparison. Rewriting a settings file with the
        // same shortcuts keeps the old snapshot and posts nothing.
        if (all == snapshot.load()->shortcuts()) {
            return;
        }
        // Stored before the notification is posted, so observers that call snapshot() get the new
        // list.
        snapshot.store(std::make_shared<const DesktopShortcutsSnapshot>(std::move(all)));
        if (notify) {
            fnd::Log::debug(kLogComponent, "the desktop's shortcuts changed");
            fnd::NotificationCenter::defaultCenter().post(kDesktopShortcutsDidChangeNotification, owner);
        }
    }
};

DesktopShortcuts::Sources DesktopShortcuts::Sources::forSession() {
    Sources sources;
    if (sessionDesktopIs([](std::string_view desktop) { return desktop == "KDE"; })) {
        // The file lies in the parent of the folder that Paths::config() returns.
        sources.kdeFile = fnd::Paths::deletingLastComponent(fnd::Paths::config()) + "/" + kKdeFileName;
    }
    sources.gnome = sessionDesktopIs([](std::string_view desktop) {
        return std::find(std::begin(kGnomeDesktops), std::end(kGnomeDesktops), desktop) != std::end(kGnomeDesktops);
    });
    return sources;
}

DesktopShortcuts::DesktopShortcuts(Sources sources) : impl_(std::make_shared<Impl>(std::move(sources))) {
    impl_->owner = this;
    // Not done in Impl's constructor: weak_from_this() gives an empty pointer until make_shared
    // has finished, and the callbacks would then never reach Impl.
    impl_->start();
}

DesktopShortcuts::~DesktopShortcuts() = default;

DesktopShortcuts& DesktopShortcuts::shared() {
    // Never destroyed: its settings objects would otherwise go after the run loop they report to.
    static auto* shortcuts = new DesktopShortcuts(Sources::forSession());
    return *shortcuts;
}

std::shared_ptr<const DesktopShortcutsSnapshot> DesktopShortcuts::snapshot() const {
    return impl_->snapshot.load();
}

} // namespace ui
