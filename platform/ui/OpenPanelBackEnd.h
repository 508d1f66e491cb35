#pragma once

namespace ui {

class OpenPanel;

// Who answers an open panel instead of a person (tests). `ask` answers through OpenPanel::answer, at once or later
// from the run loop; the panel stays alive until it has been answered.
class OpenPanelBackEnd {
public:
    virtual ~OpenPanelBackEnd() = default;

    virtual void ask(OpenPanel& panel) = 0;
};

} // namespace ui
