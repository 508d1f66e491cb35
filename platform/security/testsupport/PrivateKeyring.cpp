/*
 * Runs a secrets daemon on a private session bus so that tests can use a real keyring. Starting
 * goes in a fixed order: bus, bus address in the environment, daemon, pass phrase through a pipe,
 * wait for the bus name, default collection, and a trial connection through the backend. Each step
 * that fails returns its reason as text, and an empty text means success. The destructor stops the
 * daemon before it removes the daemon's folder.
 */
#include "platform/security/testsupport/PrivateKeyring.h"

#include "platform/security/LibsecretBackend.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sec::test {

std::string PrivateKeyring::start() {
    if (!bus_.start()) {
        return "dbus-daemon cannot be started";
    }
    // The flag is kept apart from the text so that a variable set to an empty string can be told
    // from one that was not set.
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        hadAddress_ = true;
        previousAddress_ = old;
    }
    // This has to come before the environment is copied for the daemon and before the first GDBus
    // call here, since both take the bus address from it.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), 1);

    int input[2];
    if (pipe(input) != 0) {
        return "no pipe";
    }
    const char* argv[] = {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    // The child must not keep the write end: with a copy of its own open it would never see the
    // end of its input.
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The daemon keeps its keyring files in a folder of its own, which outlives each test's temporary home.
    char folder[] = "/tmp/orvo-keyring-XXXXXX";
    if (!mkdtemp(folder)) {
        return "no temporary folder for the keyring";
    }
    // Recorded only once the folder exists, so the destructor never removes a path that was not
    // created here.
    folder_ = folder;
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        // The rfind test means "starts with XDG_". An entry such as XDG_RUNTIME_DIR=/run/user/1000
        // is dropped here, so the loop below adds each of its names without leaving a second,
        // older value.
        if (name != "HOME" && name.rfind("XDG_", 0) != 0) {
            variables.push_back(text);
        }
    }
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        variables.push_back(std::string(name) + "=" + folder_);
    }
    // These pointers lead into the strings of variables, which must not grow or change until the
    // spawn is done. The closing null marks the end of the list.
    std::vector<char*> environment;
    for (std::string& variable : variables) {
        environment.push_back(variable.data());
    }
    environment.push_back(nullptr);
    const int spawned = posix_spawnp(&keyring_, argv[0], &actions, nullptr, const_cast<char**>(argv), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    // posix_spawnp returns an error number instead of setting errno. The pid is unspecified after
    // a failure, so it goes back to 0 and the destructor signals nothing.
    if (spawned != 0) {
        close(input[1]);
        keyring_ = 0;
        return "gnome-keyring-daemon cannot be started (install gnome-keyring)";
    }
    // The size less one leaves out the terminating zero byte, which would otherwise become part of
    // the pass phrase. Closing the pipe then ends the input.
    const char passPhrase[] = "made-up keyring pass phrase";
    (void)!write(input[1], passPhrase, sizeof passPhrase - 1);
    close(input[1]);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::string why = std::string("the private bus does not answer: ") + (error ? error->message : "");
        g_clear_error(&error);
        return why;
    }
    // The daemon claims its bus name a moment after it starts; wait for the name, with a generous bound (the suite
    // runs in parallel on a loaded machine).
    bool owned = false;
    // At most 400 tries with 50 ms between them, so about 20 seconds of waiting, not counting the
    // calls themselves. A call without a reply counts as "not yet".
    for (int waited = 0; waited < 20000 && !owned; waited += 50) {
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
            g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, nullptr);
        if (reply) {
            gboolean has = FALSE;
            g_variant_get(reply, "(b)", &has);
            g_variant_unref(reply);
            owned = has;
        }
        if (!owned) {
            poll(nullptr, 0, 50);
        }
    }
    g_object_unref(bus);
    if (!owned) {
        return "the keyring daemon did not claim its bus name";
    }
    // A desktop session makes the unlocked login keyring the default collection; this bare daemon is told so.
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) {
        std::string why = std::string("the keyring daemon does not answer: ") + (error ? error->message : "");
        g_clear_error(&error);
        return why;
    }
    // A missing login collection is not a failure in itself; the connection test at the end
    // decides. The error is cleared after each call because GLib expects a null one on entry.
    SecretCollection* login = secret_collection_for_alias_sync(service, "login", SECRET_COLLECTION_NONE, nullptr, &error);
    g_clear_error(&error);
    if (login) {
        secret_service_set_alias_sync(service, SECRET_COLLECTION_DEFAULT, login, nullptr, &error);
        g_clear_error(&error);
        g_object_unref(login);
    }
    g_object_unref(service);
    if (!LibsecretBackend::connect("test.PrivateKeyring")) {
        return "the keyring daemon has no default collection";
    }
    return {};
}

// The outcome of the first call is kept, so a failed start is not tried again and later callers
// get the same reason.
const std::string& PrivateKeyring::shared() {
    // One keyring per test process: libsecret and GDBus keep their session connection for the process's life.
    static PrivateKeyring* keyring = new PrivateKeyring();
    static const std::string why = keyring->start();
    static const bool cleanup = [] {
        std::atexit([] { delete keyring; });
        return true;
    }();
    (void)cleanup;
    return why;
}

// The connection is dropped while the daemon still runs. Waiting for the daemon to exit keeps it
// from writing into the folder during removal. The bus is a member, so it is destroyed after this
// body and outlives the daemon.
PrivateKeyring::~PrivateKeyring() {
    // libsecret keeps its service connection for the process; a later keyring is another bus.
    secret_service_disconnect();
    if (keyring_ > 0) {
        kill(keyring_, SIGTERM);
        waitpid(keyring_, nullptr, 0);
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    if (hadAddress_) {
        setenv("DBUS_SESSION_BUS_ADDRESS", previousAddress_.c_str(), 1);
    } else {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

} // namespace sec::test
