/*
 * Wraps one sqlite3_stmt for binding, stepping and reading columns, and gives it back when the
 * wrapper goes. Parameters are bound before the first step, and the column readers apply to the
 * row that the last true step reached. Failed steps are turned into errors by the database, which
 * must therefore outlive the statement's use. A moved-from statement holds null, so its destructor
 * does nothing.
 */
#include "platform/store/SqliteStatement.h"

#include "platform/foundation/Date.h"
#include "platform/store/SqliteDatabase.h"

#include "platform/foundation/Precondition.h"

#include <sqlite3.h>
#include <utility>

namespace store {

namespace {

// SQLite answers a parameter number it does not have with an error code that a bind cannot return, and the
// statement then runs with NULL in that place.
bool isParameterOf(sqlite3_stmt* statement, int index) {
    return index >= 1 && index <= sqlite3_bind_parameter_count(statement);
}

} // namespace

SqliteStatement::SqliteStatement(const SqliteDatabase* database, sqlite3_stmt* statement, bool owned)
    : database_(database), statement_(statement), owned_(owned) {}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : database_(other.database_), statement_(std::exchange(other.statement_, nullptr)), owned_(other.owned_) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        // The statement held so far is given back first, or it would leak or stay unreset in the
        // cache.
        release();
        database_ = other.database_;
        statement_ = std::exchange(other.statement_, nullptr);
        owned_ = other.owned_;
    }
    return *this;
}

SqliteStatement::~SqliteStatement() {
    release();
}

void SqliteStatement::release() {
    if (!statement_) {
        return;
    }
    if (owned_) {
        sqlite3_finalize(statement_);
    } else {
        // Reset ends a query left halfway, which would otherwise hold its read lock, but keeps the
        // bindings; those are cleared so that the next borrower starts with NULL parameters.
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    statement_ = nullptr;
}

void SqliteStatement::bind(int index, const fnd::Value& value) {
    ORVO_PRECONDITION(isParameterOf(statement_, index), "a parameter number of this statement, from 1");
    switch (value.type()) {
    case fnd::Value::Type::Bool:
    case fnd::Value::Type::Integer:
        sqlite3_bind_int64(statement_, index, value.intValue());
        break;
    case fnd::Value::Type::Real:
        sqlite3_bind_double(statement_, index, value.doubleValue());
        break;
    case fnd::Value::Type::Date:
        sqlite3_bind_double(statement_, index, value.dateValue().timeIntervalSinceReferenceDate());
        break;
    case fnd::Value::Type::String: {
        const std::string& text = *value.asString();
        sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    case fnd::Value::Type::Data: {
        const fnd::Data& data = *value.asData();
        // An empty Data may have a null data(), which SQLite would bind as NULL; a zero-length
        // blob keeps empty apart from missing.
        if (data.empty()) {
            sqlite3_bind_zeroblob(statement_, index, 0);
        } else {
            sqlite3_bind_blob64(statement_, index, data.data(), data.size(), SQLITE_TRANSIENT);
        }
        break;
    }
    default:
        sqlite3_bind_null(statement_, index);
        break;
    }
}

void SqliteStatement::bindInteger(int index, int64_t value) {
    ORVO_PRECONDITION(isParameterOf(statement_, index), "a parameter number of this statement, from 1");
    sqlite3_bind_int64(statement_, index, value);
}

void SqliteStatement::bindNull(int index) {
    ORVO_PRECONDITION(isParameterOf(statement_, index), "a parameter number of this statement, from 1");
    sqlite3_bind_null(statement_, index);
}

fnd::Expected<bool> SqliteStatement::step(StoreErrorCode code) {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    return database_->errorFor(rc, code, "step");
}

fnd::Status SqliteStatement::run(StoreErrorCode code) {
    for (;;) {
        auto row = step(code);
        // The first test is for failure, the second for the end; rows that do turn up are stepped
        // over unread.
        if (!row) {
            return row.error();
        }
        if (!*row) {
            return {};
        }
    }
}

bool SqliteStatement::isNull(int column) const {
    // Ask this before text() or another converting read: SQLite leaves the column type undefined
    // after a conversion.
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

int64_t SqliteStatement::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

double SqliteStatement::real(int column) const {
    return sqlite3_column_double(statement_, column);
}

std::string SqliteStatement::text(int column) const {
    // The size is asked for after the text, so it counts the UTF-8 bytes, and text with NUL bytes
    // inside comes back whole.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return bytes ? std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(statement_, column))) : std::string();
}

fnd::Data SqliteStatement::blob(int column) const {
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement_, column));
    const auto size = static_cast<size_t>(sqlite3_column_bytes(statement_, column));
    // SQLite returns a null pointer for a zero-length blob as for NULL, so both come back empty;
    // isNull tells them apart.
    return bytes ? fnd::Data(bytes, bytes + size) : fnd::Data();
}

} // namespace store
