#pragma once

// The names and value limits of the custom 3D unit's parameters, as its host reads them. The string constants hold
// their own names. The float limits are variables a host may change; the unit reads the gain limits when it builds
// its parameters.
#define LTCUSTOM_EXPORT __attribute__((visibility("default")))

extern "C" {
LTCUSTOM_EXPORT extern const char* const OVCustomEQParam_NumberOfBands;
LTCUSTOM_EXPORT extern const char* const OVCustomEQParam_GainList;
LTCUSTOM_EXPORT extern const char* const OVCustomEQParam_BandwidthList;
LTCUSTOM_EXPORT extern const char* const OVCustomEQParam_CentralFrequency;
LTCUSTOM_EXPORT extern const char* const OVCustomEQParam_NumberOfBands_Id;
LTCUSTOM_EXPORT extern const char* const OVCustomEQParam_GainList_Id;
LTCUSTOM_EXPORT extern const char* const OVCustomEQParam_BandwidthList_Id;
LTCUSTOM_EXPORT extern const char* const OVCustomEQParam_CentralFrequency_Id;
LTCUSTOM_EXPORT extern float OVCustomEQMinValue;
LTCUSTOM_EXPORT extern float OVCustomEQMaxValue;
LTCUSTOM_EXPORT extern float OVCustomEQDefaultValue;
LTCUSTOM_EXPORT extern float OVCustomEQBandwidthMinValue;
LTCUSTOM_EXPORT extern float OVCustomEQBandwidthMaxValue;
LTCUSTOM_EXPORT extern float OVCustomEQBandwidthDefaultValue;
LTCUSTOM_EXPORT extern const int myParam1;
LTCUSTOM_EXPORT extern const double LTCustomAudioUnitVersionNumber;
LTCUSTOM_EXPORT extern const char LTCustomAudioUnitVersionString[];
}
