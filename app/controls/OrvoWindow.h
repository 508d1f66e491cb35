#pragma once

#include "app/controls/OVCustomTextEditor.h"

#include "platform/ui/Window.h"

#include <memory>

// The product's window: its search fields all edit with one process-wide search editor, whose arrow keys and
// clicks go to the search results. Other fields get the window's usual editor.
class OrvoWindow : public ui::Window {
public:
    using ui::Window::Window;

    // The one search editor, made on first use and kept for the life of the process.
    static const std::shared_ptr<OVCustomTextEditor>& sharedSearchFieldEditor();

    std::shared_ptr<ui::TextView> fieldEditor(bool create, ui::ActionTarget* client) override;
};
