#pragma once

// Told of every change of an alert window's check box (1 ticked, 0 not), for windows shown without a modal run.
class OVIncompatibleAppCommunicationHandler {
public:
    virtual ~OVIncompatibleAppCommunicationHandler() = default;
    virtual void setSuppressState(int state) = 0;
};
