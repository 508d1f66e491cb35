#pragma once

#include <cstdint>

namespace au {

using PropertyId = uint32_t;
using Scope = uint32_t;
using Element = uint32_t;
using ParameterId = uint32_t;

// Scopes of properties and parameters.
constexpr Scope kScopeGlobal = 0;
constexpr Scope kScopeInput = 1;
constexpr Scope kScopeOutput = 2;

// Properties every unit answers (value types in brackets).
constexpr PropertyId kPropertyMakeConnection = 1;         // Connection, input scope
constexpr PropertyId kPropertySampleRate = 2;             // double, the rate of a bus's stream format
constexpr PropertyId kPropertyParameterList = 3;          // ParameterId[] of a scope
constexpr PropertyId kPropertyParameterInfo = 4;          // ParameterInfo; the element is the parameter id
constexpr PropertyId kPropertyStreamFormat = 8;           // StreamDescription
constexpr PropertyId kPropertyElementCount = 11;          // uint32_t
constexpr PropertyId kPropertyLatency = 12;               // double seconds, global scope
constexpr PropertyId kPropertySupportedNumChannels = 13;  // ChannelInfo[], global scope
constexpr PropertyId kPropertyMaximumFramesPerSlice = 14; // uint32_t, global scope
constexpr PropertyId kPropertyAudioChannelLayout = 19;    // ChannelLayout bytes (ChannelLayout::toBytes)
constexpr PropertyId kPropertyTailTime = 20;              // double seconds, global scope
constexpr PropertyId kPropertyBypassEffect = 21;          // uint32_t, global scope: non-zero makes output = input
constexpr PropertyId kPropertyLastRenderError = 22;       // OSStatus, global scope
constexpr PropertyId kPropertySetRenderCallback = 23;     // RenderCallback, input scope

// Output-unit properties.
constexpr PropertyId kPropertyOutputCurrentDevice = 2000;         // uint32_t device id, global scope
constexpr PropertyId kPropertyOutputIsRunning = 2001;             // uint32_t, global scope
constexpr PropertyId kPropertyOutputChannelMap = 2002;            // int32_t[]
constexpr PropertyId kPropertyOutputEnableIO = 2003;              // uint32_t, per scope and element
constexpr PropertyId kPropertyOutputSetInputCallback = 2005;      // RenderCallback, global scope
constexpr PropertyId kPropertyOutputHasIO = 2006;                 // uint32_t
constexpr PropertyId kPropertyOutputStartTimestampsAtZero = 2007; // uint32_t, global scope

// Render action flags.
constexpr uint32_t kRenderActionPreRender = 1u << 2;
constexpr uint32_t kRenderActionPostRender = 1u << 3;
constexpr uint32_t kRenderActionOutputIsSilence = 1u << 4;
constexpr uint32_t kRenderActionPostRenderError = 1u << 8;

} // namespace au
