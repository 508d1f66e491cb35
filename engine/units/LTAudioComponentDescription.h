/*
 * Declares a set of static functions that hand out component descriptions, with no object and no
 * shared state behind them. Since each result is a fresh value, a caller can alter its copy
 * without affecting later calls. Some functions describe the same unit under different names, and
 * the tests hold those pairs equal.
 */
#pragma once

#include "platform/audio/units/ComponentDescription.h"

// The catalogue of component descriptions from which every unit and effect of the engine makes its audio units.
// Each operation returns one description by value; flags are 0 everywhere.
class LTAudioComponentDescription {
public:
    // There is nothing to instantiate; the class only groups the functions.
    LTAudioComponentDescription() = delete;

    static au::ComponentDescription getCustomEqualizerDescription();
    static au::ComponentDescription getVarispeedComponentDescription();
    static au::ComponentDescription getGraphicEQDescription();
    static au::ComponentDescription getEqualizerDescription();
    // Equal to getMultiBandCompressorComponentDescription.
    static au::ComponentDescription getMultibandDescription();
    // The platform's 3D mixer; getCustom3DComponentDescription gives a different type, subtype and
    // manufacturer.
    static au::ComponentDescription get3DComponentDescription();
    static au::ComponentDescription stereoChanneMixerComponentDescription();
    static au::ComponentDescription multiChannelMixerComponentDescription();
    static au::ComponentDescription getCustom3DComponentDescription();
    static au::ComponentDescription getSplitterComponentDescription();
    static au::ComponentDescription getMergerComponentDescription();
    static au::ComponentDescription getFormatConverterComponentDescription();
    // The graph engine's output node is made from this one.
    static au::ComponentDescription getRemoteOutputDescription();
    static au::ComponentDescription getGenericOutputDescription();
    static au::ComponentDescription getFileComponentDescription();
    static au::ComponentDescription getGainLiftComponentDescription();
    static au::ComponentDescription getPolarityFlipComponentDescription();
    // Equal to getDynamicProcessorComponentDescription.
    static au::ComponentDescription getDRCComponentDescription();
    static au::ComponentDescription getPitchComponentDescription();
    // Equal to getReverbComponentDescription.
    static au::ComponentDescription getSpatialComponentDescription();
    static au::ComponentDescription getLowPassDescription();
    static au::ComponentDescription getHighPassDescription();
    static au::ComponentDescription getReverbComponentDescription();
    static au::ComponentDescription getLimiterComponentDescription();
    static au::ComponentDescription getDelayComponentDescription();
    static au::ComponentDescription getDynamicProcessorComponentDescription();
    static au::ComponentDescription getMultiBandCompressorComponentDescription();
};
