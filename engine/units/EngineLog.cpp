/*
 * Prints audio failures to standard output, flushed so they appear at once.
 */
#include "engine/units/EngineLog.h"

#include <cstdio>

void printAudioSystemError(long status, const char* sourcePath, int line) {
    std::printf("LTAudioSystem Error: %ld ->  %s:  %d\n", status, sourcePath, line);
    std::fflush(stdout);
}
