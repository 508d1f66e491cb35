#pragma once

#include "app/media/OVDataStoreItemCollection.h"
#include "platform/foundation/ValueFwd.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The two encodings a collection's stored `orderList` holds, as keyed archives: an identifier list (playlists and
// the root) or a record list (the player's queue lists). The attribute lives in a file the user can write, so the
// reader takes nothing but these two shapes of plain values: anything else, a class it does not know included,
// reads as none rather than as a partly trusted list. Inside a record list, though, a damaged entry is left out on
// its own, so that one bad record does not empty a whole queue.
//
// Lists in the exact form this program writes take a direct path both ways (OVOrderListArchive); every other
// archive goes through the general keyed-archive reader, with the same answer.
class OVOrderList {
public:
    OVOrderList() = delete;

    // Longer lists are refused whole: no library of this program holds that many entries, and a reader must not
    // be made to build one.
    static constexpr size_t kMaximumEntries = 1'000'000;
    static constexpr const char* kMediaIdKey = "MediaId";
    static constexpr const char* kMediaSourceKey = "MediaSource";

    // The identifiers of an archived array of strings; none for no data and for anything else (a record list
    // included).
    static std::optional<std::vector<std::string>> identifiers(const fnd::Value& data);
    // The records of an archived list, an identifier standing for a record of source 0; entries that are
    // neither are left out. None when the data is not an archived list.
    static std::optional<std::vector<OVMixedSourceRecord>> records(const fnd::Value& data);

    static std::optional<fnd::Data> archive(const std::vector<std::string>& identifiers);
    static std::optional<fnd::Data> archive(const std::vector<OVMixedSourceRecord>& records);
};
