/*
 * Keeps a program-wide table of storyboard definitions by name and turns them into controllers.
 * Looking a name up makes an empty storyboard and runs the definition on it, which fills in the
 * scenes, the segues and the initial scene. Instantiating a scene runs its factory, then gives the
 * controller this storyboard and its scene identifier, the two things it needs to find its segues
 * later. Performing a segue instantiates the destination the same way, lets the source prepare it
 * and then runs the transition.
 */
#include "platform/ui/Storyboard.h"

#include "platform/foundation/Log.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WindowController.h"

#include <set>

namespace ui {
namespace {

// Built on the first call, so a registration made during static initialization finds the map
// ready. The transparent comparator lets a string_view be looked up without making a string.
std::map<std::string, Storyboard::Definition, std::less<>>& registry() {
    static std::map<std::string, Storyboard::Definition, std::less<>> definitions;
    return definitions;
}

std::set<std::string, std::less<>>& standIns() {
    static std::set<std::string, std::less<>> names;
    return names;
}

// Names are only added here, while standIns() loses a name once a real storyboard is registered
// under it.
std::set<std::string, std::less<>>& everStandIns() {
    static std::set<std::string, std::less<>> names;
    return names;
}

} // namespace

void Storyboard::registerStoryboard(std::string name, Definition definition) {
    // Must come before the next line, which moves the name away.
    standIns().erase(name);
    registry()[std::move(name)] = std::move(definition);
}

bool Storyboard::isRegistered(std::string_view name) {
    return registry().count(name) != 0;
}

void Storyboard::registerStandIn(std::string name, Definition definition) {
    standIns().insert(name);
    everStandIns().insert(name);
    registry()[std::move(name)] = std::move(definition);
}

bool Storyboard::isStandIn(std::string_view name) {
    return standIns().count(name) != 0;
}

std::vector<std::string> Storyboard::standInNames() {
    return {everStandIns().begin(), everStandIns().end()};
}

std::shared_ptr<Storyboard> Storyboard::storyboardWithName(std::string_view name) {
    auto it = registry().find(name);
    if (it == registry().end()) {
        fnd::Log::error("ui", "No storyboard named \"" + std::string(name) + "\" is registered");
        return nullptr;
    }
    auto storyboard = std::make_shared<Storyboard>(Key{}, std::string(name));
    // Run from a copy, so a definition that registers its own name again does not destroy the
    // function being executed.
    Definition definition = it->second;
    definition(*storyboard);
    return storyboard;
}

void Storyboard::addScene(std::string identifier, Factory factory) {
    scenes_[std::move(identifier)] = std::move(factory);
}

void Storyboard::addSegue(Segue segue) {
    segues_.push_back(std::move(segue));
}

std::shared_ptr<Responder> Storyboard::instantiateInitialController() {
    if (initial_.empty()) {
        fnd::Log::error("ui", "The storyboard \"" + name_ + "\" has no initial scene");
        return nullptr;
    }
    return instantiateControllerWithIdentifier(initial_);
}

std::shared_ptr<Responder> Storyboard::instantiateControllerWithIdentifier(std::string_view identifier) {
    auto it = scenes_.find(identifier);
    if (it == scenes_.end() || !it->second) {
        fnd::Log::error("ui", "The storyboard \"" + name_ + "\" has no scene \"" + std::string(identifier) + "\"");
        return nullptr;
    }
    Factory factory = it->second;
    // The factory finishes before the controller learns its storyboard, so code inside the factory
    // cannot use that link yet. A null result, or a responder that is neither kind of controller,
    // is returned as it is.
    std::shared_ptr<Responder> controller = factory(*this);
    if (auto viewController = std::dynamic_pointer_cast<ViewController>(controller)) {
        viewController->setStoryboard(shared_from_this(), std::string(identifier));
    } else if (auto windowController = std::dynamic_pointer_cast<WindowController>(controller)) {
        windowController->setStoryboard(shared_from_this(), std::string(identifier));
    }
    return controller;
}

// The pointer leads into segues_, so a later addSegue may invalidate it. Of two segues with the
// same source and identifier, the one added first wins.
const Storyboard::Segue* Storyboard::segue(std::string_view sourceScene, std::string_view identifier) const {
    for (const Segue& s : segues_) {
        if (s.source == sourceScene && s.identifier == identifier) {
            return &s;
        }
    }
    return nullptr;
}

std::vector<const Storyboard::Segue*> Storyboard::embedSegues(std::string_view sourceScene) const {
    std::vector<const Segue*> found;
    for (const Segue& s : segues_) {
        if (s.source == sourceScene && s.kind == StoryboardSegue::Kind::Embed) {
            found.push_back(&s);
        }
    }
    return found;
}

void Storyboard::performSegue(ViewController& source, const Segue& definition, ActionTarget* sender) {
    // Keeps the storyboard alive to the end of the call, even if preparing or presenting drops its
    // last other owner.
    auto keep = shared_from_this();
    Segue segue = definition; // instantiating may redefine nothing, but stay independent of the list
    auto destination = instantiateControllerWithIdentifier(segue.destination);
    if (!destination) {
        return;
    }
    StoryboardSegue made(segue.identifier, &source, destination, segue.kind);
    made.setPreferredEdge(segue.preferredEdge);
    made.setPopoverBehavior(segue.behavior);
    // A null sender, or one that is no view, leaves the anchor unset; a pop-over then points at
    // the source's own view.
    if (auto* view = dynamic_cast<View*>(sender)) {
        made.setAnchorView(view);
    }
    if (segue.container) {
        made.setContainerView(segue.container(source));
    }
    if (segue.perform) {
        made.setPerformHandler(segue.perform);
    }
    // Comes after the settings above, so the source can still read or change them, and before
    // perform(), so it can hand data to the destination before that is presented.
    source.prepareForSegue(made, sender);
    made.perform();
}

} // namespace ui
