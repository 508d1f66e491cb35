#pragma once

// Told that its view was clicked.
class OVResponderChainViewDelegate {
public:
    virtual ~OVResponderChainViewDelegate() = default;
    virtual void responderChainViewClicked(bool clicked) = 0;
};
