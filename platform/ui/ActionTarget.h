#pragma once

namespace ui {

// Anything that receives action messages from controls and menu items, and anything that sends them. Responders
// are action targets; controllers, data sources and other plain objects mix it in. It exists so that an action can
// find its method on a target by the target's dynamic type.
class ActionTarget {
public:
    virtual ~ActionTarget() = default;
};

} // namespace ui
