/*
 * Keeps items in the desktop keyring through libsecret's blocking calls. connect proves that a
 * service and a default collection exist before it builds an object, so the other methods use
 * state_->service without checking it. A query becomes a table of string attributes; find turns
 * the matches into sec::SecretItem values, and add and update both search with find first and then
 * write through store. Errors from the service go through failure, which logs them and answers
 * kSecIO.
 */
#include "platform/security/LibsecretBackend.h"

#include "platform/foundation/Log.h"
#include "platform/security/SecretLibrary.h"
#include "platform/security/SecurityStatus.h"

#include <libsecret/secret.h>

namespace sec {

namespace {

constexpr const char* kLogComponent = "SecretStore";

struct HashTableDeleter {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableDeleter>;

Attributes newAttributes() {
    // The table frees its keys and values with g_free, so whatever is put in must be allocated by
    // GLib.
    return Attributes(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
}

void put(GHashTable* table, const char* key, const std::string& value) {
    // Both strings are duplicated because the table takes ownership of them; a literal key would
    // otherwise be passed to g_free.
    g_hash_table_insert(table, g_strdup(key), g_strdup(value.c_str()));
}

Attributes queryAttributes(const SecretQuery& query) {
    Attributes attributes = newAttributes();
    put(attributes.get(), "service", query.service);
    put(attributes.get(), "account", query.account);
    // The service returns items that have at least the given attributes. Without a group the query
    // therefore matches service and account in any group, while an empty but present group matches
    // only items stored with an empty one. Accessibility is never part of a query.
    if (query.accessGroup) {
        put(attributes.get(), "group", *query.accessGroup);
    }
    return attributes;
}

std::string attribute(GHashTable* table, const char* key) {
    const auto* value = static_cast<const char*>(g_hash_table_lookup(table, key));
    // A missing attribute reads as empty text. The lookup only lends its pointer, and the returned
    // string is a copy.
    return value ? value : "";
}

// The error is logged without the item's data; service and account name the item.
int32_t failure(GError* error, const char* action) {
    fnd::Log::error(kLogComponent, std::string("The Secret Service could not ") + action + ": " +
                                       (error && error->message ? error->message : "unknown error"));
    // The error is released here, so callers return the status at once and must not free it again.
    if (error) {
        g_error_free(error);
    }
    return kSecIO;
}

} // namespace

// Keeps libsecret's types out of the header. schema.name points into schemaName, so a State must
// not be copied or moved once filled; it lives behind a unique_ptr for that reason.
struct LibsecretBackend::State {
    std::string schemaName;
    SecretSchema schema{};
    SecretService* service = nullptr;
};

LibsecretBackend::LibsecretBackend(std::unique_ptr<State> state) : state_(std::move(state)) {}

LibsecretBackend::~LibsecretBackend() {
    // State holds a plain pointer, so the reference taken in connect is given back here.
    if (state_ && state_->service) {
        g_object_unref(state_->service);
    }
}

std::unique_ptr<LibsecretBackend> LibsecretBackend::connect(const std::string& schemaName) {
    // Without libsecret there is no keyring to reach; the loader has said why.
    if (!SecretLibrary::available()) {
        return nullptr;
    }
    GError* error = nullptr;
    // Opening the session and loading the collections now makes an unusable service show up here
    // and not at the first item.
    SecretService* service = secret_service_get_sync(
        static_cast<SecretServiceFlags>(SECRET_SERVICE_OPEN_SESSION | SECRET_SERVICE_LOAD_COLLECTIONS), nullptr,
        &error);
    if (!service) {
        if (error) {
            g_error_free(error);
        }
        return nullptr;
    }
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    // A service without a default collection gives null with no error set, so the error is checked
    // separately before it is freed.
    if (!collection) {
        if (error) {
            g_error_free(error);
        }
        g_object_unref(service);
        return nullptr;
    }
    // Only its existence mattered: store names the default collection by its alias.
    g_object_unref(collection);
    auto state = std::make_unique<State>();
    state->schemaName = schemaName;
    // Taken from the State's own copy, not from the parameter, whose text may be gone after this
    // call.
    state->schema.name = state->schemaName.c_str();
    // Without the flag that ignores the schema name, libsecret matches on that name too, so items
    // stored under another schema are not found.
    state->schema.flags = SECRET_SCHEMA_NONE;
    state->schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    state->schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    state->schema.attributes[2] = {"group", SECRET_SCHEMA_ATTRIBUTE_STRING};
    state->schema.attributes[3] = {"accessibility", SECRET_SCHEMA_ATTRIBUTE_STRING};
    // A null name ends the attribute list.
    state->schema.attributes[4] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    state->service = service;
    // The constructor is private, which std::make_unique could not call.
    return std::unique_ptr<LibsecretBackend>(new LibsecretBackend(std::move(state)));
}

// Appends to items without clearing it. No match is still kSecSuccess with nothing added, so add
// and update decide by whether the list is empty.
int32_t LibsecretBackend::find(const SecretQuery& query, std::vector<SecretItem>& items) {
    Attributes attributes = queryAttributes(query);
    GError* error = nullptr;
    GList* found = secret_service_search_sync(
        state_->service, &state_->schema, attributes.get(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        &error);
    if (error) {
        return failure(error, "search its items");
    }
    for (GList* node = found; node; node = node->next) {
        // The leading :: picks libsecret's type; inside this namespace the bare name means
        // sec::SecretItem.
        auto* item = static_cast<::SecretItem*>(node->data);
        GHashTable* itemAttributes = secret_item_get_attributes(item);
        sec::SecretItem out;
        out.service = attribute(itemAttributes, "service");
        out.account = attribute(itemAttributes, "account");
        out.accessGroup = attribute(itemAttributes, "group");
        // A missing or unknown class name falls back to AfterFirstUnlock, so the item is still
        // returned.
        out.accessibility =
            accessibilityNamed(attribute(itemAttributes, "accessibility")).value_or(Accessibility::AfterFirstUnlock);
        g_hash_table_unref(itemAttributes);
        gchar* label = secret_item_get_label(item);
        out.label = label ? label : "";
        g_free(label);
        // Null when the secret was not loaded; the item is then listed with empty data.
        if (::SecretValue* value = secret_item_get_secret(item)) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            // The bytes belong to value, so they are copied before it is released.
            out.data.assign(reinterpret_cast<const uint8_t*>(bytes), reinterpret_cast<const uint8_t*>(bytes) + length);
            secret_value_unref(value);
        }
        items.push_back(std::move(out));
    }
    // Frees the list and drops the reference held on each item in it.
    g_list_free_full(found, g_object_unref);
    return kSecSuccess;
}

// Writes without looking for an existing item: the service replaces one whose attributes are
// equal. Accessibility is among the attributes, so the same service, account and group under
// another class would become a second item.
int32_t LibsecretBackend::store(const sec::SecretItem& item) {
    Attributes attributes = newAttributes();
    put(attributes.get(), "service", item.service);
    put(attributes.get(), "account", item.account);
    put(attributes.get(), "group", item.accessGroup);
    put(attributes.get(), "accessibility", accessibilityName(item.accessibility));
    ::SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(item.data.data()),
                                            static_cast<gssize>(item.data.size()), "application/octet-stream");
    GError* error = nullptr;
    // The keyring shows the label to the user, so an empty one is replaced by the service name;
    // find later returns that name as the label.
    const std::string label = item.label.empty() ? item.service : item.label;
    const gboolean stored = secret_service_store_sync(state_->service, &state_->schema, attributes.get(),
                                                      SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error);
    // Storing does not take over the value, so it is released whether or not the call succeeded.
    secret_value_unref(value);
    if (!stored) {
        return failure(error, "store an item");
    }
    return kSecSuccess;
}

int32_t LibsecretBackend::add(const sec::SecretItem& item) {
    std::vector<sec::SecretItem> existing;
    // The group is passed even when empty, so the same service and account in another group is no
    // duplicate. Accessibility is not compared, so an item differing only in its class does count
    // as one.
    if (const int32_t status = find({item.service, item.account, item.accessGroup}, existing); status != kSecSuccess) {
        return status;
    }
    if (!existing.empty()) {
        return kSecDuplicateItem;
    }
    return store(item);
}

// Changes every item the query matches, which can be several when it names no group. The items
// come from find with their group and accessibility, so store writes them back under those. The
// first failure ends the loop, and items stored before it keep their new data.
int32_t LibsecretBackend::update(const SecretQuery& query, const fnd::Data& data,
                                 const std::optional<std::string>& label) {
    std::vector<sec::SecretItem> existing;
    if (const int32_t status = find(query, existing); status != kSecSuccess) {
        return status;
    }
    if (existing.empty()) {
        return kSecItemNotFound;
    }
    for (sec::SecretItem& item : existing) {
        item.data = data;
        // Without a label the one read from the keyring is written back unchanged.
        if (label) {
            item.label = *label;
        }
        // Storing under the same attributes replaces the item.
        if (const int32_t status = store(item); status != kSecSuccess) {
            return status;
        }
    }
    return kSecSuccess;
}

int32_t LibsecretBackend::remove(const SecretQuery& query) {
    Attributes attributes = queryAttributes(query);
    GError* error = nullptr;
    const gboolean removed =
        secret_service_clear_sync(state_->service, &state_->schema, attributes.get(), nullptr, &error);
    // A false result alone does not mean failure: with no error set it says that nothing matched,
    // which becomes kSecItemNotFound.
    if (error) {
        return failure(error, "delete an item");
    }
    return removed ? kSecSuccess : kSecItemNotFound;
}

} // namespace sec
