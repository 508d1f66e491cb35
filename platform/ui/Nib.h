#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class ActionTarget;

// Interface files of the original are builder functions registered by name. A builder makes the views or window
// for its owner (a view controller, a window controller or any object that loads the nib), sets the owner's outlets
// and wires actions to it, and answers false when the owner is not of the class it builds for.
class Nib {
public:
    using Builder = std::function<bool(ActionTarget& owner)>;

    static void registerNib(std::string name, Builder builder);
    static void unregisterNib(std::string_view name);
    static bool isRegistered(std::string_view name);
    // Registers a placeholder that answers the name until a real one is registered under it; the start-up's check
    // asks isStandIn to tell the two apart.
    static void registerStandIn(std::string name, Builder builder);
    // Whether the name is answered by a placeholder registered with registerStandIn.
    static bool isStandIn(std::string_view name);
    // Every name a placeholder was ever registered under, whoever answers it now.
    static std::vector<std::string> standInNames();
    // Runs the builder named `name` for the owner; false, logged, when there is none or it refuses the owner.
    static bool loadNibNamed(std::string_view name, ActionTarget& owner);
};

} // namespace ui
