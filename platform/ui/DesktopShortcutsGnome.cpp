/*
 * Reads keyboard shortcuts from GSettings and calls back when one of the settings objects it holds
 * reports a change. The constructor opens a fixed set of schemas. A read walks their keys, turns
 * accelerator strings into key codes through the keymap, and picks up the paths of the user's own
 * shortcuts on the way. Those paths decide which custom settings objects are held, so the custom
 * ones are first opened by a read, not by the constructor. The settings objects are made inside
 * one private GLib context, which carries their change signals to the main run loop.
 */
#include "platform/ui/DesktopShortcutsGnome.h"

#include "platform/foundation/Log.h"
#include "platform/ui/DesktopShortcutsAccelerators.h"
#include "platform/ui/DesktopShortcutsMainContext.h"

#include <gio/gio.h>

#include <algorithm>
#include <optional>

namespace ui {
namespace {

constexpr const char* kLogComponent = "DesktopShortcuts";
constexpr const char* kMediaKeysSchema = "org.gnome.settings-daemon.plugins.media-keys";
// The media keys' list of the user's own shortcuts, each a settings path of the schema below.
constexpr const char* kCustomListKey = "custom-keybindings";
constexpr const char* kCustomSchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr const char* kCustomBindingKey = "binding";
// Searched for anywhere in a key's name, and case-sensitively.
constexpr std::string_view kCaptureWords[] = {"screenshot", "screencast", "screen-recording"};

// GSettings refuses other paths.
bool isValidPath(std::string_view path) {
    // "/a/b/" passes; "a/b/", "/a/b" and "/a//b/" do not. The length test comes first because
    // front() and back() need a non-empty string.
    return path.size() >= 2 && path.front() == '/' && path.back() == '/' && path.find("//") == std::string_view::npos;
}

// Holds one reference each to settings and schema but has no destructor, and a copy takes no
// references of its own. Exactly one copy of each entry must therefore reach release().
struct Watched {
    GSettings* settings = nullptr;
    GSettingsSchema* schema = nullptr;
    std::string id;
    gulong handler = 0;
};

void release(Watched& watched) {
    if (watched.settings) {
        // Disconnected while our reference still keeps the object alive. Unref alone would not be
        // enough if something else held the object, since the handler carries a pointer to the
        // Impl.
        g_signal_handler_disconnect(watched.settings, watched.handler);
        g_object_unref(watched.settings);
    }
    if (watched.schema) {
        g_settings_schema_unref(watched.schema);
    }
    // Emptied so that a second release of the same entry does nothing.
    watched = Watched{};
}

// The accelerators of a key whose value is one ("s") or a list ("as"); nothing for other types.
std::vector<std::string> accelerators(GSettings* settings, GSettingsSchema* schema, const char* key) {
    std::vector<std::string> result;
    // The key must exist in the schema, so callers take names from sortedKeys() or ask
    // g_settings_schema_has_key first.
    GSettingsSchemaKey* schemaKey = g_settings_schema_get_key(schema, key);
    const GVariantType* type = g_settings_schema_key_get_value_type(schemaKey);
    const bool isList = g_variant_type_equal(type, G_VARIANT_TYPE_STRING_ARRAY);
    const bool isString = g_variant_type_equal(type, G_VARIANT_TYPE_STRING);
    g_settings_schema_key_unref(schemaKey);
    if (!isList && !isString) {
        return result;
    }
    GVariant* value = g_settings_get_value(settings, key);
    if (isList) {
        gsize count = 0;
        // Only the array is allocated here; the strings belong to the variant. They are copied
        // into the result before the variant is released, and g_free, not g_strfreev, frees the
        // array.
        const gchar** strings = g_variant_get_strv(value, &count);
        result.assign(strings, strings + count);
        g_free(strings);
    } else {
        result.emplace_back(g_variant_get_string(value, nullptr));
    }
    g_variant_unref(value);
    return result;
}

// Sorting gives read() the same order for the same settings, whatever order GLib lists the keys
// in.
std::vector<std::string> sortedKeys(GSettingsSchema* schema) {
    std::vector<std::string> keys;
    gchar** names = g_settings_schema_list_keys(schema);
    for (gchar** name = names; name && *name; ++name) {
        keys.emplace_back(*name);
    }
    g_strfreev(names);
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

// Signal handlers hold a raw pointer to this object, so it must stay at one address; the
// unique_ptr that owns it sees to that.
struct DesktopShortcutsGnome::Impl {
    std::function<void()> changed;
    GSettingsSchemaSource* source = nullptr;
    // Outlives the settings objects: the destructor's body releases those before any member is
    // destroyed.
    DesktopShortcutsMainContext context;
    std::vector<Watched> fixed;
    std::vector<Watched> custom;
    // The list as last read, rejected paths included, so that watchCustom() can tell whether it
    // changed.
    std::vector<std::string> customPaths;

    ~Impl() {
        for (Watched& watched : custom) {
            release(watched);
        }
        for (Watched& watched : fixed) {
            release(watched);
        }
        if (source) {
            g_settings_schema_source_unref(source);
        }
    }

    // The key is dropped: the callback learns only that something changed and has to call read()
    // for the new state.
    static void onChanged(GSettings*, gchar*, gpointer data) { static_cast<Impl*>(data)->changed(); }

    // Takes the schema; nothing when GSettings will not have the path.
    std::optional<Watched> watch(GSettingsSchema* schema, const char* path, std::string id) {
        Watched watched;
        watched.schema = schema;
        watched.id = std::move(id);
        // A settings object binds to the thread's default context when it is made, so only this
        // call has to run inside withContext(). A null path selects the one fixed in the schema.
        context.withContext([&] { watched.settings = g_settings_new_full(schema, nullptr, path); });
        if (!watched.settings) {
            release(watched);
            return std::nullopt;
        }
        // Connected before any value is read: GSettings promises the signal for a key only if the
        // key was read while a handler was connected.
        watched.handler = g_signal_connect(watched.settings, "changed", G_CALLBACK(&Impl::onChanged), this);
        return watched;
    }

    // An unchanged list leaves the objects and their handlers in place; any difference, even in
    // order alone, releases all of them and opens the new list. An empty list just releases them.
    void watchCustom(const std::vector<std::string>& paths) {
        if (paths == customPaths) {
            return;
        }
        for (Watched& watched : custom) {
            release(watched);
        }
        custom.clear();
        customPaths = paths;
        for (const std::string& path : paths) {
            // Looked up anew for each path because every entry gives back a schema reference of
            // its own.
            GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kCustomSchema, TRUE) : nullptr;
            if (!schema || !isValidPath(path)) {
                if (schema) {
                    g_settings_schema_unref(schema);
                }
                continue;
            }
            // The path "/a/b/" gets the id "custom-keybinding:/a/b/". watch() takes over the
            // schema reference even when it fails.
            if (auto watched = watch(schema, path.c_str(), "custom-keybinding:" + path)) {
                custom.push_back(std::move(*watched));
            }
        }
    }
};

DesktopShortcutsGnome::DesktopShortcutsGnome(const std::string& schemaDirectory, std::function<void()> changed)
    : impl_(std::make_unique<Impl>()) {
    // Set before any settings object is opened, since the signal handler calls it.
    impl_->changed = std::move(changed);
    if (schemaDirectory.empty()) {
        impl_->source = g_settings_schema_source_get_default();
        if (impl_->source) {
            // The default source is only borrowed from GLib; the extra reference balances the
            // unref in ~Impl.
            g_settings_schema_source_ref(impl_->source);
        }
    } else {
        GError* error = nullptr;
        // With no parent source, lookups find only the schemas of this folder.
        impl_->source = g_settings_schema_source_new_from_directory(schemaDirectory.c_str(), nullptr, TRUE, &error);
        if (!impl_->source) {
            fnd::Log::error(kLogComponent, "no schemas in " + schemaDirectory + ": " + error->message);
            g_error_free(error);
        }
    }
    // Without a source both lists stay empty and read() returns nothing.
    if (!impl_->source) {
        return;
    }
    for (const std::string& id : schemaIds()) {
        GSettingsSchema* schema = g_settings_schema_source_lookup(impl_->source, id.c_str(), TRUE);
        // A schema without a path of its own is relocatable and could not be opened with the null
        // path used below.
        if (!schema || !g_settings_schema_get_path(schema)) {
            fnd::Log::debug(kLogComponent, "schema " + id + " is not installed; its shortcuts are not read");
            if (schema) {
                g_settings_schema_unref(schema);
            }
            continue;
        }
        if (auto watched = impl_->watch(schema, nullptr, id)) {
            impl_->fixed.push_back(std::move(*watched));
        }
    }
}

// Defined here because unique_ptr needs the complete Impl to delete it.
DesktopShortcutsGnome::~DesktopShortcutsGnome() = default;

const std::vector<std::string>& DesktopShortcutsGnome::schemaIds() {
    static const std::vector<std::string> ids = {"org.gnome.desktop.wm.keybindings", "org.gnome.shell.keybindings",
                                                 "org.gnome.mutter.keybindings", kMediaKeysSchema};
    return ids;
}

bool DesktopShortcutsGnome::isCaptureKey(std::string_view key) {
    return std::any_of(std::begin(kCaptureWords), std::end(kCaptureWords),
                       [&](std::string_view word) { return key.find(word) != std::string_view::npos; });
}

std::vector<DesktopShortcut> DesktopShortcutsGnome::read(const DesktopShortcutsKeymap& keymap) {
    std::vector<DesktopShortcut> shortcuts;
    auto add = [&](const std::string& id, const std::string& accelerator, bool capture) {
        // An accelerator that gives no combination is dropped, so one key can yield no entries,
        // one, or several that share an id.
        if (const auto combination = DesktopShortcutsAccelerators::parseGnome(accelerator, keymap)) {
            shortcuts.push_back(DesktopShortcut{id, combination->keyCode, combination->modifiers, capture});
        }
    };
    std::vector<std::string> customPaths;
    for (const Watched& watched : impl_->fixed) {
        for (const std::string& key : sortedKeys(watched.schema)) {
            const std::vector<std::string> values = accelerators(watched.settings, watched.schema, key.c_str());
            // This key holds settings paths rather than accelerators, so it must not reach the
            // parser.
            if (watched.id == kMediaKeysSchema && key == kCustomListKey) {
                customPaths = values;
                continue;
            }
            for (const std::string& value : values) {
                add(watched.id + "/" + key, value, isCaptureKey(key));
            }
        }
    }
    // Has to stand between the two loops: the first collects the paths, and the second reads the
    // objects opened for them.
    impl_->watchCustom(customPaths);
    for (const Watched& watched : impl_->custom) {
        if (!g_settings_schema_has_key(watched.schema, kCustomBindingKey)) {
            continue;
        }
        for (const std::string& value : accelerators(watched.settings, watched.schema, kCustomBindingKey)) {
            add(watched.id, value, false);
        }
    }
    return shortcuts;
}

} // namespace ui
