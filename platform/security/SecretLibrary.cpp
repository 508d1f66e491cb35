/*
 * Opens libsecret at run time and stands in for the functions the folder calls from it. One macro
 * list is expanded three times: into indices, into the table of symbol names, and into global
 * functions with libsecret's own names. A call to such a function looks up its address through
 * SecretLibrary::function() by index, and gets a failure value when there is none. load() reports
 * why the library could not be used, so callers ask it first when they need the reason.
 */
#include "platform/security/SecretLibrary.h"

#include "platform/foundation/SharedLibrary.h"

#include <libsecret/secret.h>

#include <iterator>
#include <type_traits>

namespace sec {
namespace {

// Every libsecret function this folder calls: (result, name, parameters, arguments). The forwarders below redeclare
// each one, so a signature that drifts from the headers fails to compile, and one missing from the list fails to
// link the program.
// clang-format off
#define ORVO_SECRET_FUNCTIONS(X)                                                                                       \
    X(SecretService*, secret_service_get_sync, (SecretServiceFlags flags, GCancellable* cancellable, GError** error),  \
      (flags, cancellable, error))                                                                                     \
    X(SecretCollection*, secret_collection_for_alias_sync,                                                             \
      (SecretService* service, const gchar* alias, SecretCollectionFlags flags, GCancellable* cancellable,             \
       GError** error),                                                                                                \
      (service, alias, flags, cancellable, error))                                                                     \
    X(GList*, secret_service_search_sync,                                                                              \
      (SecretService* service, const SecretSchema* schema, GHashTable* attributes, SecretSearchFlags flags,            \
       GCancellable* cancellable, GError** error),                                                                     \
      (service, schema, attributes, flags, cancellable, error))                                                        \
    X(gboolean, secret_service_store_sync,                                                                             \
      (SecretService* service, const SecretSchema* schema, GHashTable* attributes, const gchar* collection,            \
       const gchar* label, ::SecretValue* value, GCancellable* cancellable, GError** error),                            \
      (service, schema, attributes, collection, label, value, cancellable, error))                                     \
    X(gboolean, secret_service_clear_sync,                                                                             \
      (SecretService* service, const SecretSchema* schema, GHashTable* attributes, GCancellable* cancellable,          \
       GError** error),                                                                                                \
      (service, schema, attributes, cancellable, error))                                                               \
    X(GHashTable*, secret_item_get_attributes, (::SecretItem* item), (item))                                           \
    X(gchar*, secret_item_get_label, (::SecretItem* item), (item))                                                     \
    X(::SecretValue*, secret_item_get_secret, (::SecretItem* item), (item))                                            \
    X(::SecretValue*, secret_value_new, (const gchar* secret, gssize length, const gchar* contentType),                \
      (secret, length, contentType))                                                                                   \
    X(const gchar*, secret_value_get, (::SecretValue* value, gsize* length), (value, length))                         \
    X(void, secret_value_unref, (gpointer value), (value))
// clang-format on

#define ORVO_SECRET_INDEX(result, name, parameters, arguments) k_##name,
// Numbers the rows from zero: k_secret_service_get_sync is 0, k_secret_value_unref is 10 and
// kFunctionCount is 11. Each index is also the position of the same name in kFunctions, because
// both come from one list; a row can therefore be added or moved without renumbering anything.
enum Function : size_t { ORVO_SECRET_FUNCTIONS(ORVO_SECRET_INDEX) kFunctionCount };

// #name turns the function's name into the string that is looked up in the library, so the list
// must spell it exactly as libsecret exports it.
#define ORVO_SECRET_SYMBOL(result, name, parameters, arguments) {0, #name},
constexpr fnd::SharedLibrary::Symbol kFunctions[] = {ORVO_SECRET_FUNCTIONS(ORVO_SECRET_SYMBOL)};
// Guards the pairing of indices and names: an entry written by hand into either the enum or the
// table would shift one against the other, and a forwarder would then call the wrong function
// through its own signature.
static_assert(std::size(kFunctions) == kFunctionCount);

// libsecret's soname has stayed at 0 since its first stable release.
fnd::SharedLibrary& libraries() {
    // The static reference is bound on the first call, and C++ makes that initialisation
    // thread-safe, so load() and function() work on the same object whichever of them runs first.
    static fnd::SharedLibrary& shared =
        fnd::SharedLibrary::forProcess("SecretStore", SecretLibrary::kUnavailablePrefix, {{"libsecret-1.so.0"}},
                                       {std::begin(kFunctions), std::end(kFunctions)});
    return shared;
}

// What a forwarder answers should libsecret be missing and a caller not have asked load() first: libsecret's own
// failure values (no object, FALSE), so that the caller takes its error path instead of crashing.
template <class Result> Result unavailableResult() {
    // secret_value_unref returns void and has no value to give. For the other result types
    // Result{} is zero: a null pointer, or 0 for gboolean, which is FALSE. The GError is not
    // filled in on this path, so a caller must cope with a failure that has no error object.
    if constexpr (std::is_void_v<Result>) {
        return;
    } else {
        return Result{};
    }
}

} // namespace

const std::string& SecretLibrary::load() {
    return libraries().load();
}

// The index has to be one of the k_ enumerators; the forwarders pass theirs, so no other code
// needs to know the numbering.
void* SecretLibrary::function(size_t index) {
    return libraries().symbol(index);
}

} // namespace sec

// Used outside namespace sec, which is why the helpers are written with sec::. The names in the
// unnamed namespace are still reachable that way within this source file.
#define ORVO_SECRET_FORWARD(result, name, parameters, arguments)                                                       \
    ORVO_SHARED_LIBRARY_FORWARDER(sec::SecretLibrary::function(sec::k_##name), sec::unavailableResult<result>(),       \
                                  result, name, parameters, arguments)
// Defines one forwarder per row at global scope, where libsecret's header declares these
// functions. In the list ::SecretItem and ::SecretValue are libsecret's types, and ::SecretItem
// must not be confused with sec::SecretItem.
ORVO_SECRET_FUNCTIONS(ORVO_SECRET_FORWARD)
