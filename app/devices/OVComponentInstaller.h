#pragma once

#include <memory>
#include <string>

// Registers the product's own audio units (the volume boost GainLift and the phase inverter PolarityFlip) in the
// process's component catalogue from their plug-in libraries, so that effect chains find them by description. A unit
// already in the catalogue (the program's start-up registers both) counts as installed and is not registered again.
// Main thread.
class OVComponentInstaller {
public:
    // The one the service finder hands out.
    static std::shared_ptr<OVComponentInstaller> shared();

    // Plug-ins from `folder`; empty: the built-in plug-ins folder.
    explicit OVComponentInstaller(std::string folder = {});

    // GainLift, then PolarityFlip only when GainLift is in; true when both are.
    bool installComponents();
    bool installGainLiftComponent();
    bool installPolarityFlipComponent();

private:
    struct Unit;
    bool installComponent(const Unit& unit);

    std::string folder_;
};
