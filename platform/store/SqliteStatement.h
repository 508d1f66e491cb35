#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"
#include "platform/store/StoreError.h"

#include <cstdint>
#include <string>

struct sqlite3_stmt;

namespace store {

class SqliteDatabase;

// A prepared statement. One made by SqliteDatabase::prepare is finalized when it goes; one lent by
// SqliteDatabase::cached is reset and cleared instead, ready for the next use.
class SqliteStatement {
public:
    SqliteStatement(const SqliteDatabase* database, sqlite3_stmt* statement, bool owned);
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // Parameters count from 1. Dates bind as seconds since the reference date, booleans as 0 or 1; arrays and
    // dictionaries have no column form and bind as NULL.
    void bind(int index, const fnd::Value& value);
    void bindInteger(int index, int64_t value);
    void bindNull(int index);

    // True while there is a row to read, false when done. A failure is reported with `code` unless SQLite's own
    // code is more specific.
    fnd::Expected<bool> step(StoreErrorCode code = StoreErrorCode::FetchFailed);
    // Steps through a statement that yields no rows.
    fnd::Status run(StoreErrorCode code = StoreErrorCode::SaveFailed);

    bool isNull(int column) const;
    int64_t integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    fnd::Data blob(int column) const;

private:
    void release();

    const SqliteDatabase* database_;
    sqlite3_stmt* statement_;
    bool owned_;
};

} // namespace store
