/*
 * Defines the names, limits and version values the header exports, with C linkage so that a host
 * can look them up by their plain names.
 */
#include "plugins/Custom3D/Custom3DParameters.h"

extern "C" {
const char* const OVCustomEQParam_NumberOfBands = "OVCustomEQParam_NumberOfBands";
// The per-band names are prefixes: the unit appends the band index, giving
// "OVCustomEQParam_GainList3" for band 3.
const char* const OVCustomEQParam_GainList = "OVCustomEQParam_GainList";
const char* const OVCustomEQParam_BandwidthList = "OVCustomEQParam_BandwidthList";
const char* const OVCustomEQParam_CentralFrequency = "OVCustomEQParam_CentralFrequency";
const char* const OVCustomEQParam_NumberOfBands_Id = "OVCustomEQParam_NumberOfBands_Id";
const char* const OVCustomEQParam_GainList_Id = "OVCustomEQParam_GainList_Id";
const char* const OVCustomEQParam_BandwidthList_Id = "OVCustomEQParam_BandwidthList_Id";
const char* const OVCustomEQParam_CentralFrequency_Id = "OVCustomEQParam_CentralFrequency_Id";
// Copied into each gain parameter at construction, so a change reaches only units made afterwards.
float OVCustomEQMinValue = -12;
float OVCustomEQMaxValue = 12;
float OVCustomEQDefaultValue = 0;
float OVCustomEQBandwidthMinValue = 0.5f;
float OVCustomEQBandwidthMaxValue = 2;
float OVCustomEQBandwidthDefaultValue = 0.5f;
const int myParam1 = 0;
const double LTCustomAudioUnitVersionNumber = 1;
const char LTCustomAudioUnitVersionString[] = "@(#)PROGRAM:LTCustomAudioUnit  PROJECT:LTCustomAudioUnit-1\n";
}
