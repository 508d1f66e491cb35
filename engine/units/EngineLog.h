#pragma once

#include <cstdint>

// The component under which the engine's messages go to the system log.
inline constexpr const char* kEngineLogComponent = "LTAudioSystem";
// Domain of the errors that asynchronous unit loads report; the code is the failing status.
inline constexpr const char* kLTAudioSystemErrorDomain = "LTAudioSystem";

// Prints "LTAudioSystem Error: <status> ->  <source>:  <line>" to standard output and flushes it: the trace that
// failing audio-unit calls leave where they were made.
void printAudioSystemError(long status, const char* sourcePath, int line);
