/*
 * Exercises resolve against real folders, sockets and files in a temporary home. ServerFolder lays
 * out the tree that resolve expects, the first test runs a table of inputs over it, and the second
 * alters permissions and file type. Another user is imitated by asking on behalf of a different
 * user id, so no second account is needed.
 */
#include "platform/audio/hal/desktop/DesktopServerAddress.h"

#include "platform/foundation/testsupport/TemporaryHome.h"
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace hal {
namespace {

// A runtime folder with a listening socket at pulse/native, as the user's own server leaves it.
class ServerFolder {
public:
    ServerFolder() : runtime_(home_.path() + "/runtime") {
        ::mkdir(runtime_.c_str(), 0700);
        ::mkdir((runtime_ + "/pulse").c_str(), 0700);
        // Binding is what creates the socket's entry in the folder, and that entry is all resolve
        // inspects; it never connects, so nothing has to accept.
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and one byte is held back, so the copied path stays
        // null-terminated.
        std::strncpy(address.sun_path, socketPath().c_str(), sizeof(address.sun_path) - 1);
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    }
    ~ServerFolder() { ::close(fd_); }
    const std::string& runtime() const { return runtime_; }
    std::string socketPath() const { return runtime_ + "/pulse/native"; }
    std::string path(const std::string& name) const { return home_.file(name); }

private:
    // Must stay declared before runtime_, whose initializer reads home_.path(); members are
    // initialized in declaration order.
    fnd::test::TemporaryHome home_;
    std::string runtime_;
    int fd_ = -1;
};

TEST(DesktopServerAddress, ConnectsOnlyToTheUsersOwnSocket) {
    ServerFolder folder;
    const uid_t me = ::geteuid();
    const std::string own = "unix:" + folder.socketPath();
    struct Case {
        const char* what;
        std::string runtime;
        std::string variable;
        // Tells an unset variable (null) from one set to an empty string, which `variable` alone
        // cannot express.
        bool variableSet;
        uid_t user;
        std::string expected; // empty: refused or missing
        // Compared only when `expected` is empty; the rows that succeed carry 0 as a filler.
        int code;
    };
    // Rows with a good variable leave the runtime folder empty, which shows that it is not
    // consulted then. Rows with a bad variable give a good runtime folder, which shows that
    // resolve refuses rather than falling back to it.
    const Case cases[] = {
        {"the runtime folder's socket", folder.runtime(), "", false, me, own, 0},
        {"an empty variable is no variable", folder.runtime(), "", true, me, own, 0},
        {"the variable naming the own socket", "", own, true, me, own, 0},
        {"a bare path to the own socket", "", folder.socketPath(), true, me, own, 0},
        {"TCP", folder.runtime(), "tcp:localhost:4713", true, me, "", DesktopServerAddress::Refused},
        {"a host name", folder.runtime(), "localhost", true, me, "", DesktopServerAddress::Refused},
        {"a list that falls through", folder.runtime(), own + " tcp:host", true, me, "", DesktopServerAddress::Refused},
        {"a machine-qualified address", folder.runtime(), "{abc}" + own, true, me, "", DesktopServerAddress::Refused},
        {"another user's socket and folder", folder.runtime(), "", false, me + 1, "", DesktopServerAddress::Refused},
        {"another user's socket by variable", "", own, true, me + 1, "", DesktopServerAddress::Refused},
        {"no socket", folder.path("none"), "", false, me, "", DesktopServerAddress::Missing},
        {"no runtime folder", "", "", false, me, "", DesktopServerAddress::Missing},
    };
    for (const Case& c : cases) {
        // The ASSERT macros below leave the whole test at the first failing row, so the trace is
        // what names that row.
        SCOPED_TRACE(c.what);
        auto address = DesktopServerAddress::resolve(c.runtime, c.variableSet ? c.variable.c_str() : nullptr, c.user);
        if (c.expected.empty()) {
            ASSERT_FALSE(address);
            EXPECT_EQ(address.error().domain(), DesktopServerAddress::kErrorDomain);
            EXPECT_EQ(address.error().code(), c.code);
        } else {
            ASSERT_TRUE(address) << address.error().localizedDescription();
            EXPECT_EQ(address.value(), c.expected);
        }
    }
}

TEST(DesktopServerAddress, RefusesAFolderOthersCanWriteAndAFileThatIsNoSocket) {
    ServerFolder folder;
    ::chmod((folder.runtime() + "/pulse").c_str(), 0777);
    // Only "pulse" was opened up and the runtime folder above it is still 0700, so this refusal
    // comes from checkOwned and not from resolve's own check of the runtime folder.
    auto loose = DesktopServerAddress::resolve(folder.runtime(), nullptr, ::geteuid());
    ASSERT_FALSE(loose);
    EXPECT_EQ(loose.error().code(), DesktopServerAddress::Refused);

    ::chmod((folder.runtime() + "/pulse").c_str(), 0700);
    const std::string plain = folder.path("plain");
    ::close(::creat(plain.c_str(), 0600));
    // The file exists and has the right owner but is a regular file, so the expected code is
    // Refused rather than Missing.
    auto file = DesktopServerAddress::resolve("", ("unix:" + plain).c_str(), ::geteuid());
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().code(), DesktopServerAddress::Refused);
}

} // namespace
} // namespace hal
