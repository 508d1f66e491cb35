/*
 * Builds the two menu bars in code and registers the builder under a nib name. Loading that nib
 * with an AppDelegate as its owner makes a short bar for the time before launch is done and the
 * full one for afterwards, and hands both to the delegate as outlets. Most entries call a member
 * function of the delegate; Quit goes to the application instead. Titles are looked up in the main
 * bundle by their English text.
 */
#include "app/core/OVMainMenu.h"

#include "app/core/AppDelegate.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Action.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Nib.h"

#include <string>
#include <string_view>

namespace {

using Command = void (AppDelegate::*)();

std::string localized(std::string_view key) {
    return fnd::Bundle::main()->localizedString(key);
}

std::shared_ptr<ui::Menu> makeMenu(std::string_view title) {
    return std::make_shared<ui::Menu>(localized(title));
}

// A top-level entry of the menu bar holding `submenu`.
void addSubmenu(ui::Menu& bar, const std::shared_ptr<ui::Menu>& submenu) {
    // Takes the title as the menu holds it, already localized; looking it up again would use
    // translated text as the key.
    auto item = std::make_shared<ui::MenuItem>(submenu->title());
    item->setSubmenu(submenu);
    bar.addItem(std::move(item));
}

// Pairs an action name with the delegate's member function and makes the delegate its target. With
// the default modifiers, a key of "n" means Command-N; an empty key leaves the entry without a
// shortcut. The item is returned for callers that need to keep hold of it.
std::shared_ptr<ui::MenuItem> addCommand(ui::Menu& menu, AppDelegate& delegate, std::string_view title,
                                         const char* action, Command command, std::string keyEquivalent = {},
                                         uint64_t modifiers = ui::Event::kCommandFlag) {
    auto item = std::make_shared<ui::MenuItem>(localized(title), ui::Action(action, command), std::move(keyEquivalent));
    item->setKeyEquivalentModifierMask(modifiers);
    item->setTarget(&delegate);
    menu.addItem(item);
    return item;
}

// Quitting goes to the application, which asks the delegate whether it may.
void addQuit(ui::Menu& menu) {
    menu.addItem(std::make_shared<ui::MenuItem>(
        localized("Quit Orvo 3D"),
        ui::Action::block("terminate:", [](ui::ActionTarget*) { ui::Application::shared().terminate(); }), "q"));
}

// Makes a new menu on each call, so the two bars hold separate items and do not share one submenu.
std::shared_ptr<ui::Menu> makeHelpMenu(AppDelegate& delegate) {
    auto help = makeMenu("Help");
    addCommand(*help, delegate, "Orvo 3D Help", "orvoHelp:", &AppDelegate::orvoHelp);
    addCommand(*help, delegate, "User Manual", "helpManual:", &AppDelegate::helpManual);
    addCommand(*help, delegate, "Contact Support", "supportMail:", &AppDelegate::supportMail);
    return help;
}

} // namespace

void OVMainMenu::registerNib() {
    ui::Nib::registerNib(kNibName, [](ui::ActionTarget& owner) {
        // The menus need an AppDelegate for their commands, so any other owner is refused with
        // false before anything is built.
        auto* delegate = dynamic_cast<AppDelegate*>(&owner);
        if (!delegate) {
            return false;
        }
        std::shared_ptr<ui::MenuItem> checkForUpdates;
        // Built in a statement of its own because it fills checkForUpdates. Inside the
        // setMenuOutlets call, the order in which arguments are evaluated is not fixed, and the
        // item could be read while still null.
        auto postLaunch = makePostLaunchMenu(*delegate, checkForUpdates);
        delegate->setMenuOutlets(makePreLaunchMenu(*delegate), std::move(postLaunch), checkForUpdates);
        // Comes after the outlets are set, so the delegate finds its menus in place when it wakes.
        delegate->awakeFromNib();
        return true;
    });
}

// Offers only Quit and Help, so no command that needs the launched program can be chosen from this
// bar.
std::shared_ptr<ui::Menu> OVMainMenu::makePreLaunchMenu(AppDelegate& delegate) {
    auto bar = makeMenu("Main Menu");
    auto application = makeMenu("Orvo 3D");
    addQuit(*application);
    addSubmenu(*bar, application);
    addSubmenu(*bar, makeHelpMenu(delegate));
    return bar;
}

// Returns the full bar and sets checkForUpdates to its update entry, replacing what the caller
// passed in. The order of the calls is the order of the entries on screen.
std::shared_ptr<ui::Menu> OVMainMenu::makePostLaunchMenu(AppDelegate& delegate,
                                                         std::shared_ptr<ui::MenuItem>& checkForUpdates) {
    auto bar = makeMenu("Main Menu");

    auto application = makeMenu("Orvo 3D");
    addCommand(*application, delegate, "About Orvo 3D", "aboutApp:", &AppDelegate::aboutApp);
    checkForUpdates =
        addCommand(*application, delegate, "Check for Updates...", "checkForUpdates:", &AppDelegate::checkForUpdates);
    application->addItem(ui::MenuItem::separatorItem());
    // The key is a comma, which with the default modifier gives Command-comma, the usual shortcut
    // for preferences on the Mac.
    addCommand(*application, delegate, "Preferences...", "openPreference:", &AppDelegate::openPreference, ",");
    application->addItem(ui::MenuItem::separatorItem());
    addQuit(*application);
    addSubmenu(*bar, application);

    auto file = makeMenu("File");
    addCommand(*file, delegate, "New Playlist", "newPlayList:", &AppDelegate::newPlayList, "n");
    addCommand(*file, delegate, "Add Tracks...", "addTracks:", &AppDelegate::addTracks, "o");
    file->addItem(ui::MenuItem::separatorItem());
    addCommand(*file, delegate, "Close Window", "closeWindow:", &AppDelegate::closeWindow, "w");
    addSubmenu(*bar, file);

    auto window = makeMenu("Window");
    addCommand(*window, delegate, "Open Orvo...", "openOrvo:", &AppDelegate::openOrvo, "0");
    window->addItem(ui::MenuItem::separatorItem());
    // The title is fixed here as "Show Library", while the action behind it is a toggle.
    addCommand(*window, delegate, "Show Library", "toggleLibrary:", &AppDelegate::toggleLibrary, "l");
    addCommand(*window, delegate, "3D Setup", "threeDSetup:", &AppDelegate::threeDSetup, "3");
    addSubmenu(*bar, window);

    addSubmenu(*bar, makeHelpMenu(delegate));
    return bar;
}
