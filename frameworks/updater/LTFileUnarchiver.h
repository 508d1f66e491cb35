#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Unpacks a downloaded build by the product's rules: only the product's own items (its programs, lib/orvo3d,
// share/orvo3d and its desktop entries), at most kMaxEntries entries and kMaxBytes unpacked bytes, all or nothing.
class LTFileUnarchiver {
public:
    static constexpr size_t kMaxEntries = 20000;
    static constexpr uint64_t kMaxBytes = uint64_t{1} << 30;

    // `destination` must not exist yet. False (logged, naming the refused entry) when anything was refused.
    bool unarhiveFile(const std::string& archivePath, const std::string& destination) const;
};
