#pragma once

#include "platform/foundation/Expected.h"
#include "platform/store/SqliteStatement.h"
#include "platform/store/StoreError.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

// One SQLite connection with the store's own SQL functions registered:
//   orvo_fold(text, options)   the text folded as TextFold does, options being TextFold::Options bits
//   orvo_ends_with(text, end)  1 when the text ends with `end`
//   orvo_unhex(hex)            the text whose bytes the hexadecimal digits spell, NUL bytes included; NULL when
//                              the digits are malformed
// Not thread-safe: its owner serializes access.
class SqliteDatabase {
    struct Key {};

public:
    SqliteDatabase(Key, sqlite3* db, std::string path);
    static fnd::Expected<std::unique_ptr<SqliteDatabase>> open(const std::string& path, bool create);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    const std::string& path() const { return path_; }
    // Off, closing leaves the write-ahead log as it is instead of copying it into the main file and removing it:
    // a store that was only looked at keeps every byte.
    void setCheckpointOnClose(bool on);
    // True while a transaction (or savepoint) is open on this connection.
    bool inTransaction() const;
    // True when the last failure was another connection holding a lock that waiting could not get past (two
    // processes opening a new store at once); the caller may start over.
    bool lastFailureWasBusy() const;

    // Runs SQL without parameters: schema statements, pragmas, transaction control.
    fnd::Status exec(std::string_view sql);
    fnd::Expected<SqliteStatement> prepare(std::string_view sql);
    // A statement prepared once per connection and lent out, for SQL that runs many times.
    fnd::Expected<SqliteStatement> cached(const std::string& sql);

    // The store error for the connection's last failure, `code` naming the kind when SQLite's code says nothing
    // more specific (a full disk, a read-only file or a file that is no database).
    fnd::Error lastError(StoreErrorCode code, std::string_view action) const;
    fnd::Error errorFor(int sqliteCode, StoreErrorCode code, std::string_view action) const;

    // SQLite's own check of the file's pages and indexes; false when it finds damage (or cannot read the file).
    bool quickCheck();
    // Called once, for the first result SQLite reports as a damaged or foreign file, before the error goes back.
    void setDamageHandler(std::function<void()> handler) { damageHandler_ = std::move(handler); }
    // From here on nothing is written to the file: no change, and no checkpoint when the connection closes.
    void refuseWrites();

private:
    fnd::Status registerFunctions();

    sqlite3* db_;
    std::string path_;
    std::unordered_map<std::string, sqlite3_stmt*> cache_;
    std::function<void()> damageHandler_;
    mutable bool damageReported_ = false;
};

} // namespace store
