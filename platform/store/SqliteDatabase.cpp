/*
 * Opens and owns one SQLite connection and turns its result codes into store errors. Opening wraps
 * the raw handle at once, sets the lock wait and registers the SQL functions, so these exist
 * before a caller can prepare a statement. Statements go out either owned by the borrower or lent
 * from a cache that keeps them compiled until the connection closes. Failures to open, run or
 * prepare pass through errorFor, which picks the most specific error and can set off the damage
 * handler.
 */
#include "platform/store/SqliteDatabase.h"

#include "platform/store/TextFold.h"

#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <utility>

namespace store {

namespace {

constexpr int kBusyTimeoutMilliseconds = 5000;

void foldFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The text is fetched before its size: sqlite3_value_text may convert the value to UTF-8, and
    // the byte count must be that of the converted text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const auto size = static_cast<size_t>(sqlite3_value_bytes(arguments[0]));
    const auto options = static_cast<unsigned>(sqlite3_value_int(arguments[1]));
    const std::string folded = TextFold::fold(std::string_view(text ? text : "", size), options);
    sqlite3_result_text64(context, folded.data(), folded.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void endsWithFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL || sqlite3_value_type(arguments[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = sqlite3_value_text(arguments[0]);
    const auto textSize = static_cast<size_t>(sqlite3_value_bytes(arguments[0]));
    const auto* end = sqlite3_value_text(arguments[1]);
    const auto endSize = static_cast<size_t>(sqlite3_value_bytes(arguments[1]));
    // The size test comes first, or the comparison would start before the text. For "album" and
    // "um" it compares 2 bytes from offset 3; an empty end matches any text. Case counts, as
    // nothing is folded here.
    const bool matches = endSize <= textSize && std::memcmp(text + textSize - endSize, end, endSize) == 0;
    sqlite3_result_int(context, matches ? 1 : 0);
}

// Takes lower-case digits only: 'a' gives 10, 'A' gives -1, which makes orvo_unhex return NULL.
int hexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

void unhexFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    const auto* hex = sqlite3_value_text(arguments[0]);
    const auto size = static_cast<size_t>(sqlite3_value_bytes(arguments[0]));
    if (!hex || size % 2 != 0) {
        sqlite3_result_null(context);
        return;
    }
    std::string text(size / 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        const int high = hexDigit(hex[2 * i]);
        const int low = hexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            sqlite3_result_null(context);
            return;
        }
        // For "6f6b" the pairs give 6 * 16 + 15 = 111 and 6 * 16 + 11 = 107, the text "ok".
        text[i] = static_cast<char>(high * 16 + low);
    }
    sqlite3_result_text64(context, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

std::string describeCode(StoreErrorCode code) {
    switch (code) {
    case StoreErrorCode::StoreOpenFailed:
        return "The store could not be opened";
    case StoreErrorCode::SaveFailed:
        return "The store could not be saved";
    case StoreErrorCode::MigrationImpossible:
        return "The store could not be migrated";
    default:
        return "The store could not be read";
    }
}

} // namespace

fnd::Expected<std::unique_ptr<SqliteDatabase>> SqliteDatabase::open(const std::string& path, bool create) {
    sqlite3* handle = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is a failure. NOMUTEX leaves out SQLite's own
    // locking of the connection, and EXRESCODE makes calls return extended codes, which is why
    // primary codes are masked out with 0xff below.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    if (create) {
        flags |= SQLITE_OPEN_CREATE;
    }
    const int rc = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    // SQLite can hand back a handle even when opening fails, so it gets its owner before rc is
    // looked at; the destructor then closes it, and errorFor can still read its message.
    auto database = std::make_unique<SqliteDatabase>(Key{}, handle, path);
    if (rc != SQLITE_OK) {
        return database->errorFor(rc, StoreErrorCode::StoreOpenFailed, "open");
    }
    sqlite3_busy_timeout(handle, kBusyTimeoutMilliseconds);
    if (auto status = database->registerFunctions(); !status) {
        return status.error();
    }
    return database;
}

SqliteDatabase::SqliteDatabase(Key, sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

SqliteDatabase::~SqliteDatabase() {
    // Cached statements belong to the connection and go before it closes. A lent SqliteStatement
    // must be gone by then, as its release would touch a finalized statement.
    for (auto& [sql, statement] : cache_) {
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db_);
}

void SqliteDatabase::setCheckpointOnClose(bool on) {
    // The SQLite switch is a negative one, hence 0 for on.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, on ? 0 : 1, nullptr);
}

bool SqliteDatabase::lastFailureWasBusy() const {
    // The low byte is the primary code: SQLITE_BUSY_SNAPSHOT, 517, gives 5, SQLITE_BUSY. Ask right
    // after the failure, since a later call on the connection can replace the code.
    const int primary = sqlite3_errcode(db_) & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool SqliteDatabase::inTransaction() const {
    return sqlite3_get_autocommit(db_) == 0;
}

fnd::Status SqliteDatabase::registerFunctions() {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    if (sqlite3_create_function_v2(db_, "orvo_fold", 2, flags, nullptr, foldFunction, nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_create_function_v2(db_, "orvo_ends_with", 2, flags, nullptr, endsWithFunction, nullptr, nullptr,
                                   nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(db_, "orvo_unhex", 1, flags, nullptr, unhexFunction, nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
        return lastError(StoreErrorCode::StoreOpenFailed, "register functions");
    }
    return {};
}

fnd::Status SqliteDatabase::exec(std::string_view sql) {
    // sqlite3_exec needs a terminating NUL, which a string_view does not promise.
    const std::string text(sql);
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        return errorFor(rc, StoreErrorCode::SaveFailed, text);
    }
    return {};
}

fnd::Expected<SqliteStatement> SqliteDatabase::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (rc != SQLITE_OK) {
        return errorFor(rc, StoreErrorCode::FetchFailed, "prepare");
    }
    return SqliteStatement(this, statement, true);
}

fnd::Expected<SqliteStatement> SqliteDatabase::cached(const std::string& sql) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        sqlite3_stmt* statement = nullptr;
        const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                          &statement, nullptr);
        if (rc != SQLITE_OK) {
            return errorFor(rc, StoreErrorCode::FetchFailed, "prepare");
        }
        it = cache_.emplace(sql, statement).first;
    }
    // Two live loans of the same SQL share one sqlite3_stmt, with its position and bindings, so
    // the first must be released before the SQL is asked for again.
    return SqliteStatement(this, it->second, false);
}

bool SqliteDatabase::quickCheck() {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &statement, nullptr) != SQLITE_OK) {
        return false;
    }
    // One row "ok" for a sound file; otherwise a row per problem found, or an error when a page cannot be read.
    bool sound = false;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sound = text && std::string_view(text) == "ok";
    }
    // Only "ok" followed by the end of the rows counts as sound. Damage found here does not pass
    // through errorFor, so the damage handler is not called.
    sound = sound && sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    return sound;
}

void SqliteDatabase::refuseWrites() {
    // query_only stops changes made through SQL but not the checkpoint at closing, so that is
    // switched off as well.
    setCheckpointOnClose(false);
    sqlite3_exec(db_, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
}

fnd::Error SqliteDatabase::lastError(StoreErrorCode code, std::string_view action) const {
    return errorFor(sqlite3_extended_errcode(db_), code, action);
}

fnd::Error SqliteDatabase::errorFor(int sqliteCode, StoreErrorCode code, std::string_view action) const {
    std::string description;
    int primary = sqliteCode & 0xff;
    if (primary == SQLITE_IOERR && db_) {
        // A write refused for want of space (or past the file size limit) is a full disk to the user.
        const int reason = sqlite3_system_errno(db_);
        if (reason == ENOSPC || reason == EFBIG || reason == EDQUOT) {
            primary = SQLITE_FULL;
        }
    }
    switch (primary) {
    case SQLITE_FULL:
        code = StoreErrorCode::DiskFull;
        description = "The store could not be written because the disk is full";
        break;
    case SQLITE_READONLY:
        code = StoreErrorCode::ReadOnly;
        description = "The store could not be written because it is read-only";
        break;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        code = StoreErrorCode::NotAStore;
        description = "The file is not a readable store";
        // The flag is set before the call so that a handler which meets damage on this same
        // connection does not set itself off again. Without a handler it stays false, and one
        // installed later still hears of the next damage.
        if (!damageReported_ && damageHandler_) {
            damageReported_ = true;
            damageHandler_();
        }
        break;
    default:
        description = describeCode(code);
        break;
    }
    // sqlite3_errmsg describes the connection's latest failure, so it is used only while that
    // still has this code; otherwise, or without a handle, SQLite's generic text for the code
    // serves.
    const char* message =
        db_ && sqlite3_extended_errcode(db_) == sqliteCode ? sqlite3_errmsg(db_) : sqlite3_errstr(sqliteCode);
    fnd::Value info = fnd::Value::dictionary();
    info.set(kSQLiteCodeKey, fnd::Value(sqliteCode));
    info.set(kSQLiteMessageKey, fnd::Value(std::string(message)));
    info.set(fnd::Error::kFilePathKey, fnd::Value(path_));
    info.set("Operation", fnd::Value(std::string(action)));
    return makeStoreError(code, description + " (" + message + ").", std::move(info));
}

} // namespace store
