/*
 * Lets the program call libarchive's C functions by their usual names while the library itself is
 * opened at run time. One macro list is expanded three times, into the index enumeration, the
 * table of symbol names and the forwarders, so the same position means the same function in all
 * three. A call passes from a forwarder through ArchiveLibrary::function to the process-wide
 * library object behind libraries(), which yields the address. When there is no address,
 * unavailableResult supplies the answer.
 */
#include "app/presets/ArchiveLibrary.h"

#include "platform/foundation/SharedLibrary.h"

#include <archive.h>
#include <archive_entry.h>

#include <iterator>
#include <type_traits>

namespace {

// Every libarchive function this folder calls: (result, name, parameters, arguments). The forwarders below
// redeclare each one, so a signature that drifts from the headers fails to compile, and one missing from the list
// fails to link the program.
// clang-format off
#define ORVO_ARCHIVE_FUNCTIONS(X)                                                                                      \
    X(struct archive*, archive_read_new, (void), ())                                                                   \
    X(int, archive_read_free, (struct archive* archive), (archive))                                                    \
    X(int, archive_read_support_filter_all, (struct archive* archive), (archive))                                      \
    X(int, archive_read_support_format_tar, (struct archive* archive), (archive))                                      \
    X(int, archive_read_open_filename, (struct archive* archive, const char* fileName, size_t blockSize),              \
      (archive, fileName, blockSize))                                                                                  \
    X(int, archive_read_next_header, (struct archive* archive, struct archive_entry** entry), (archive, entry))        \
    X(la_ssize_t, archive_read_data, (struct archive* archive, void* buffer, size_t size), (archive, buffer, size))    \
    X(struct archive*, archive_write_disk_new, (void), ())                                                             \
    X(int, archive_write_disk_set_options, (struct archive* archive, int flags), (archive, flags))                     \
    X(int, archive_write_header, (struct archive* archive, struct archive_entry* entry), (archive, entry))             \
    X(la_ssize_t, archive_write_data, (struct archive* archive, const void* buffer, size_t size),                      \
      (archive, buffer, size))                                                                                         \
    X(int, archive_write_finish_entry, (struct archive* archive), (archive))                                           \
    X(int, archive_write_close, (struct archive* archive), (archive))                                                  \
    X(int, archive_write_free, (struct archive* archive), (archive))                                                   \
    X(const char*, archive_error_string, (struct archive* archive), (archive))                                         \
    X(const char*, archive_entry_pathname, (struct archive_entry* entry), (entry))                                     \
    X(__LA_MODE_T, archive_entry_filetype, (struct archive_entry* entry), (entry))                                     \
    X(const char*, archive_entry_hardlink, (struct archive_entry* entry), (entry))                                     \
    X(const char*, archive_entry_symlink, (struct archive_entry* entry), (entry))                                      \
    X(la_int64_t, archive_entry_size, (struct archive_entry* entry), (entry))                                          \
    X(void, archive_entry_set_pathname, (struct archive_entry* entry, const char* name), (entry, name))                \
    X(void, archive_entry_set_perm, (struct archive_entry* entry, __LA_MODE_T mode), (entry, mode))
// clang-format on

#define ORVO_ARCHIVE_INDEX(result, name, parameters, arguments) k_##name,
// Numbers the functions in list order from 0: k_archive_read_new is 0, k_archive_read_free is 1.
// kFunctionCount comes after the last one and so equals the length of the list.
enum Function : size_t { ORVO_ARCHIVE_FUNCTIONS(ORVO_ARCHIVE_INDEX) kFunctionCount };

// The name is turned into the string that is looked up in the library, so a list entry must spell
// the exported symbol letter for letter.
#define ORVO_ARCHIVE_SYMBOL(result, name, parameters, arguments) {0, #name},
constexpr fnd::SharedLibrary::Symbol kFunctions[] = {ORVO_ARCHIVE_FUNCTIONS(ORVO_ARCHIVE_SYMBOL)};
// An enumerator is used directly as an index into this table, so the two must have the same
// length.
static_assert(std::size(kFunctions) == kFunctionCount);

// libarchive's soname has stayed at 13 since 3.0.
fnd::SharedLibrary& libraries() {
    // The static is initialized on the first call only, even when several threads arrive together;
    // later calls just return the same object.
    static fnd::SharedLibrary& shared =
        fnd::SharedLibrary::forProcess("OVHeadphoneEQInstallService", ArchiveLibrary::kUnavailablePrefix,
                                       {{"libarchive.so.13"}}, {std::begin(kFunctions), std::end(kFunctions)});
    return shared;
}

// What a forwarder answers should libarchive be missing and a caller not have asked load() first: libarchive's own
// failure values (no object, ARCHIVE_FATAL, -1 bytes), so that the caller takes its error path instead of crashing.
template <class Result> Result unavailableResult() {
    // The branches that do not fit Result are discarded at compile time. An ordinary if would not
    // compile, since nullptr cannot be returned as an int.
    if constexpr (std::is_void_v<Result>) {
        return;
    } else if constexpr (std::is_pointer_v<Result>) {
        return nullptr;
    } else if constexpr (std::is_same_v<Result, int>) {
        // Tested before the general case, so that status functions answer with a real libarchive
        // status instead of -1, which is not one.
        return ARCHIVE_FATAL;
    } else {
        // The signed byte counts and sizes become -1. The mode type of archive_entry_filetype,
        // where it is unsigned, wraps to its largest value, which equals no file type constant
        // such as AE_IFREG.
        return static_cast<Result>(-1);
    }
}

} // namespace

const std::string& ArchiveLibrary::load() {
    return libraries().load();
}

// The index is a Function enumerator and must be below kFunctionCount.
void* ArchiveLibrary::function(size_t index) {
    return libraries().symbol(index);
}

// Defines one function with libarchive's own name and signature. The index comes from the name and
// the fallback from the result type, so a further function needs only a new entry in the list.
// unavailableResult<void>() is a valid expression, so functions without a result need no form of
// their own.
#define ORVO_ARCHIVE_FORWARD(result, name, parameters, arguments)                                                      \
    ORVO_SHARED_LIBRARY_FORWARDER(ArchiveLibrary::function(k_##name), unavailableResult<result>(), result, name,       \
                                  parameters, arguments)
ORVO_ARCHIVE_FUNCTIONS(ORVO_ARCHIVE_FORWARD)
