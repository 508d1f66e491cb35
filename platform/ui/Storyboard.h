#pragma once

#include "platform/ui/Popover.h"
#include "platform/ui/StoryboardSegue.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class ActionTarget;
class Responder;
class View;
class ViewController;

// Storyboards of the original are definitions registered by name ("Main", "OVEffects" …): scenes that each make a
// controller (a view or window controller, with its view or window built in code, outlets set and actions wired),
// the initial scene, and segues between scenes. Instantiating a scene remembers the storyboard in the controller,
// so that the controller can perform its segues; embed segues run when the controller's view loads.
class Storyboard : public std::enable_shared_from_this<Storyboard> {
    struct Key {};

public:
    using Factory = std::function<std::shared_ptr<Responder>(Storyboard&)>;
    using Definition = std::function<void(Storyboard&)>;

    struct Segue {
        std::string source;      // scene identifier
        std::string identifier;  // what performSegueWithIdentifier names
        std::string destination; // scene identifier
        StoryboardSegue::Kind kind = StoryboardSegue::Kind::Show;
        RectEdge preferredEdge = RectEdge::MaxY;
        Popover::Behavior behavior = Popover::Behavior::Transient;
        // Embed segues: the source's container view.
        std::function<View*(ViewController& source)> container;
        // Custom segues.
        std::function<void(StoryboardSegue&)> perform;
    };

    static void registerStoryboard(std::string name, Definition definition);
    static bool isRegistered(std::string_view name);
    // Registers a placeholder that answers the name until a real one is registered under it; the start-up's check
    // asks isStandIn to tell the two apart.
    static void registerStandIn(std::string name, Definition definition);
    // Whether the name is answered by a placeholder registered with registerStandIn.
    static bool isStandIn(std::string_view name);
    // Every name a placeholder was ever registered under, whoever answers it now.
    static std::vector<std::string> standInNames();
    // A fresh storyboard from its definition; nullptr, logged, when none has the name.
    static std::shared_ptr<Storyboard> storyboardWithName(std::string_view name);

    explicit Storyboard(Key, std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

    // Definition.
    void addScene(std::string identifier, Factory factory);
    void setInitialScene(std::string identifier) { initial_ = std::move(identifier); }
    void addSegue(Segue segue);

    // Instantiation; nullptr, logged, for an unknown scene.
    std::shared_ptr<Responder> instantiateInitialController();
    std::shared_ptr<Responder> instantiateControllerWithIdentifier(std::string_view identifier);

    // For controllers.
    const Segue* segue(std::string_view sourceScene, std::string_view identifier) const;
    std::vector<const Segue*> embedSegues(std::string_view sourceScene) const;
    // Makes and performs a segue from `source` (in scene `sourceScene`), asking it to prepare first.
    void performSegue(ViewController& source, const Segue& segue, ActionTarget* sender);

private:
    std::string name_;
    std::map<std::string, Factory, std::less<>> scenes_;
    std::string initial_;
    std::vector<Segue> segues_;
};

} // namespace ui
