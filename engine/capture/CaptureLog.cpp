/*
 * Formats a capture error and pushes it through stdio's buffer at once.
 */
#include "engine/capture/CaptureLog.h"

#include <cstdio>

void printCaptureError(long status, const char* sourcePath, int line) {
    std::printf("CAPlayThrough Error: %ld ->  %s:  %d\n", status, sourcePath, line);
    std::fflush(stdout);
}
