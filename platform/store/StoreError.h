#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>

namespace store {

inline constexpr const char* kErrorDomain = "StoreErrorDomain";
// User-info keys of store errors, besides the description and the file path.
inline constexpr const char* kSQLiteCodeKey = "SQLiteErrorCode";
inline constexpr const char* kSQLiteMessageKey = "SQLiteErrorMessage";
inline constexpr const char* kEntityKey = "Entity";
inline constexpr const char* kKeyKey = "Key";
// The value that another object of the entity already holds in a unique attribute.
inline constexpr const char* kConflictingValueKey = "ConflictingValue";
// Where a damaged store file was copied (or moved) before it was refused.
inline constexpr const char* kDamagedCopyPathKey = "DamagedCopyPath";

enum class StoreErrorCode : int64_t {
    ModelInvalid = 1,
    StoreOpenFailed = 10,
    NotAStore = 11,
    NewerModelVersion = 12,
    MigrationImpossible = 13,
    MigrationNotAllowed = 14,
    NoStore = 15,
    // The file is a damaged store (or too short to be one): refused, and kept aside for recovery.
    StoreDamaged = 16,
    SaveFailed = 20,
    DiskFull = 21,
    ReadOnly = 22,
    FetchFailed = 30,
    ObjectFromOtherStore = 31,
    PredicateSyntax = 40,
    UnknownKey = 41,
    PredicateType = 42,
    PredicateArguments = 43,
    UnknownEntity = 44,
    // The predicate (or the sort) reads well but goes past what one SQL query may hold.
    PredicateTooLarge = 45,
    MissingValue = 50,
    WrongType = 51,
    NumberOutOfRange = 52,
    DeleteDenied = 53,
    TransformerMissing = 54,
    // Another object of the entity already holds the value of a unique attribute.
    UniqueConflict = 55,
};

// A value as error descriptions show it: text in double quotes, anything else as the value describes itself.
std::string describeValue(const fnd::Value& value);

// An error of the store's domain whose user info carries the description and any further entries of `info`.
fnd::Error makeStoreError(StoreErrorCode code, std::string description, fnd::Value info = {});

} // namespace store
