#pragma once

// The owner of a status-menu surround cell: it decides when the headphone notice shows and hides it on request.
class OVSurrounTableViewDelegate {
public:
    virtual ~OVSurrounTableViewDelegate() = default;
    virtual void hideHeadphoneAlert() = 0;
};
