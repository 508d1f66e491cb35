#pragma once

#include <cstdint>

namespace au {

// Status codes as the engine above expects them: 0 is success, the rest carry the platform's usual numbers.
using OSStatus = int32_t;

constexpr OSStatus kNoErr = 0;
constexpr OSStatus kErrUnimplemented = -4;
constexpr OSStatus kErrParam = -50;
constexpr OSStatus kErrMemFull = -108;

constexpr OSStatus kErrInvalidProperty = -10879;
constexpr OSStatus kErrInvalidParameter = -10878;
constexpr OSStatus kErrInvalidElement = -10877;
constexpr OSStatus kErrNoConnection = -10876;
constexpr OSStatus kErrFailedInitialization = -10875;
constexpr OSStatus kErrTooManyFramesToProcess = -10874;
constexpr OSStatus kErrInvalidFile = -10871;
constexpr OSStatus kErrFormatNotSupported = -10868;
constexpr OSStatus kErrUninitialized = -10867;
constexpr OSStatus kErrInvalidScope = -10866;
constexpr OSStatus kErrPropertyNotWritable = -10865;
constexpr OSStatus kErrCannotDoInCurrentContext = -10863;
constexpr OSStatus kErrInvalidPropertyValue = -10851;
constexpr OSStatus kErrPropertyNotInUse = -10850;
constexpr OSStatus kErrInitialized = -10849;

// Processing-graph errors.
constexpr OSStatus kErrGraphNodeNotFound = -10860;
constexpr OSStatus kErrGraphInvalidConnection = -10861;
constexpr OSStatus kErrGraphOutputNode = -10862;
constexpr OSStatus kErrGraphInvalidAudioUnit = -10864;

// Component errors: no registered component matches a description; a plug-in library or its factory failed.
constexpr OSStatus kErrBadComponentType = -2005;
constexpr OSStatus kErrComponentDuplicateDescription = -66752;
constexpr OSStatus kErrComponentNotPermitted = -66748;

} // namespace au
