#pragma once

#include <cstddef>
#include <string>

// libarchive, opened when the headphone-equalizer data is first unpacked instead of by the loader at start: it and
// what it alone pulls in (its compressors, libxml2, libnettle, libacl) serve no start that finds the data already in
// place. The program does not link it; this folder's calls to libarchive land on forwarding functions of the same
// names (ArchiveLibrary.cpp, hidden inside the program) that resolve once through the table opened here.
class ArchiveLibrary {
public:
    static constexpr const char* kUnavailablePrefix = "archive reading unavailable: ";

    // Opens libarchive and resolves every forwarded function once per process, from any thread. Empty when
    // libarchive is ready, else "archive reading unavailable: <why>", logged once.
    static const std::string& load();
    static bool available() { return load().empty(); }

    // The address of a forwarded function by its place in the table; null when libarchive is unavailable.
    static void* function(size_t index);
};
