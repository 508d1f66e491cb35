#pragma once

// Where capture code reports.
inline constexpr const char* kCaptureLogComponent = "capture";

// Prints "CAPlayThrough Error: <status> ->  <source>:  <line>" to standard output and flushes it.
void printCaptureError(long status, const char* sourcePath, int line);
