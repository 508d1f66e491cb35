#pragma once

#include "app/controls/OVResponderChainViewDelegate.h"

#include "platform/ui/View.h"

#include <memory>

// A view whose click goes to its delegate (which gives its list the keyboard) and no further.
class OVResponderChainView : public ui::View {
public:
    using ui::View::View;

    std::weak_ptr<OVResponderChainViewDelegate> delegate;

    void mouseDown(const ui::Event& event) override;
};
