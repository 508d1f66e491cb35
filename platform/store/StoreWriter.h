#pragma once

#include "platform/foundation/Expected.h"

namespace store {

class ManagedObjectContext;
class SqliteDatabase;

// Writes one context's unsaved changes into the transaction open on the store: new rows, changed columns, links
// added and removed, rows deleted. For a save a value that cannot be stored is an error; for a fetch's temporary
// view it is stored as nothing.
class StoreWriter {
public:
    enum class Purpose { Save, View };

    static fnd::Status write(const ManagedObjectContext& context, SqliteDatabase& db, Purpose purpose);
};

} // namespace store
