#pragma once

#include "app/media/OVDataStoreItemCollection.h"
#include "platform/foundation/ValueFwd.h"

#include <optional>
#include <string>
#include <vector>

// An order list's archive in the one byte form the general keyed-archive writer gives it, written and read
// straight from the bytes. The general path builds every object of the archive as a value (a 5,000-entry queue
// list unfolds into some 60,000), which made reading and writing a long queue cost tens of milliseconds.
//
// Both directions give exactly the general path's answer: the writer lays out the same objects in the same order,
// and the reader answers only for bytes that the writer gives back unchanged from what it read. Anything else (a
// file from another writer, a damaged or hand-made one, a name that is not plain ASCII) is left to the general
// path.
class OVOrderListArchive {
public:
    OVOrderListArchive() = delete;

    struct List {
        // A record list; an empty list is none of the two kinds.
        bool records = false;
        // An identifier list's entries have source 0.
        std::vector<OVMixedSourceRecord> entries;
    };

    // The general writer's bytes for the list; none when an identifier is not plain ASCII or holds a NUL.
    static std::optional<fnd::Data> write(const std::vector<std::string>& identifiers);
    static std::optional<fnd::Data> write(const std::vector<OVMixedSourceRecord>& records);
    // The list when `bytes` are exactly what write gives for it, and the general reader would take it whole;
    // none otherwise.
    static std::optional<List> read(const fnd::Data& bytes);
};
