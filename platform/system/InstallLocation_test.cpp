// Who may change an installed product: temporary prefixes, a fake dpkg database, and the owner given explicitly
// (the tests may run as root, who owns everything they make).
#include "platform/system/InstallLocation.h"

#include "platform/system/testsupport/FixtureTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {
namespace {

using Kind = InstallLocation::Kind;

// The owner of the test's trees: this user, or, for a test run as root, someone made up to own them (what root owns
// is the system's, whoever asks).
const uid_t kMe = getuid() != 0 ? getuid() : 4242;
// Someone who owns nothing here.
const uid_t kStranger = kMe + 1;

void giveTo(const std::string& root, uid_t owner) {
    if (getuid() != 0) {
        return;
    }
    ASSERT_EQ(::lchown(root.c_str(), owner, static_cast<gid_t>(-1)), 0);
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        ASSERT_EQ(::lchown(item.path().c_str(), owner, static_cast<gid_t>(-1)), 0) << item.path();
    }
}

// A product installed under root/prefix, and dpkg's folder at root/dpkg with a list that has nothing to do with it.
struct InstalledProduct {
    InstalledProduct() {
        tree.makeFolder("/dpkg");
        tree.write("/dpkg/coreutils.list", "/.\n/usr\n/usr/bin\n/usr/bin/ls\n");
        // Other files of dpkg's folder name paths too, but only the lists say what a package owns.
        tree.write("/dpkg/orvo3d.md5sums", "0123  " + tree.path("/prefix/bin/orvo3d") + "\n");
        tree.write("/prefix/bin/orvo3d", "program", 0755);
        tree.write("/prefix/lib/orvo3d/orvo3d-privileged", "helper", 0755);
        tree.write("/prefix/share/orvo3d/Info.plist", "info");
        tree.write("/prefix/share/applications/com.lumentide.Orvo3D.desktop", "[Desktop Entry]\n");
    }

    fnd::Expected<InstallLocation> classify(const std::string& relative, uid_t user) const {
        giveTo(tree.root(), kMe);
        return InstallLocation::classify(tree.path(relative), PackageDatabase(tree.path("/dpkg")), user);
    }

    test::FixtureTree tree{"orvo-install-location"};
};

TEST(InstallLocation, ClassifiesByPackageListThenOwnership) {
    struct Case {
        const char* label;
        std::function<void(const test::FixtureTree&)> prepare;
        uid_t user;
        Kind kind;
        const char* package;
    };
    const Case cases[] = {
        {"the user's own prefix", [](const test::FixtureTree&) {}, kMe, Kind::UserOwned, ""},
        {"someone else's prefix", [](const test::FixtureTree&) {}, kStranger, Kind::RootOwned, ""},
        {"a package lists a program",
         [](const test::FixtureTree& t) { t.write("/dpkg/orvo3d.list", "/.\n" + t.path("/prefix/bin/orvo3d") + "\n"); },
         kMe, Kind::PackageManaged, "orvo3d"},
        {"a multi-arch package lists a file inside lib/orvo3d",
         [](const test::FixtureTree& t) {
             t.write("/dpkg/orvo3d:amd64.list", t.path("/prefix/lib/orvo3d/orvo3d-privileged") + "\n");
         },
         kStranger, Kind::PackageManaged, "orvo3d:amd64"},
        {"a package lists the desktop entry, last line without a break",
         [](const test::FixtureTree& t) {
             t.write("/dpkg/orvo3d-data.list", t.path("/prefix/share/applications/com.lumentide.Orvo3D.desktop"));
         },
         kMe, Kind::PackageManaged, "orvo3d-data"},
        {"a package lists only neighbours of the product",
         [](const test::FixtureTree& t) {
             t.write("/dpkg/other.list", t.path("/prefix/bin/orvo3d-tools") + "\n" + t.path("/prefix/share/orvo3dx") +
                                             "\n" + t.path("/prefix") + "\n" + t.path("/prefix/share") + "\n");
         },
         kMe, Kind::UserOwned, ""},
        {"the prefix is read-only to its owner",
         [](const test::FixtureTree& t) { ::chmod(t.path("/prefix").c_str(), 0555); }, kMe, Kind::RootOwned, ""},
        {"a product folder is read-only to its owner",
         [](const test::FixtureTree& t) { ::chmod(t.path("/prefix/lib/orvo3d").c_str(), 0555); }, kMe, Kind::RootOwned,
         ""},
        {"a product folder is a link elsewhere",
         [](const test::FixtureTree& t) {
             ::rename(t.path("/prefix/share/orvo3d").c_str(), t.path("/moved").c_str());
             t.symlink(t.path("/moved"), "/prefix/share/orvo3d");
         },
         kMe, Kind::RootOwned, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        InstalledProduct product;
        c.prepare(product.tree);
        auto location = product.classify("/prefix", c.user);
        ASSERT_TRUE(location.ok()) << location.error().localizedDescription();
        EXPECT_EQ(location->kind(), c.kind);
        EXPECT_EQ(location->package(), c.package);
        EXPECT_EQ(location->prefix(), product.tree.path("/prefix"));
        EXPECT_FALSE(location->isBuildTree());
        // So that a user other than root can clear the tree away.
        ::chmod(product.tree.path("/prefix").c_str(), 0755);
        ::chmod(product.tree.path("/prefix/lib/orvo3d").c_str(), 0755);
    }
}

TEST(InstallLocation, ABuildTreeIsTheUsersAndALinkedPrefixIsJudgedWhereItLeads) {
    InstalledProduct product;
    product.tree.write("/prefix/CMakeCache.txt", "# build\n");
    product.tree.symlink(product.tree.path("/prefix"), "/linked");
    auto build = product.classify("/linked", kMe);
    ASSERT_TRUE(build.ok());
    EXPECT_EQ(build->kind(), Kind::UserOwned);
    EXPECT_TRUE(build->isBuildTree());
    EXPECT_EQ(build->prefix(), product.tree.path("/prefix"));

    // dpkg may list the product under either spelling of its prefix.
    product.tree.write("/dpkg/orvo3d.list", product.tree.path("/linked/share/orvo3d") + "\n");
    auto listed = product.classify("/prefix", kMe);
    auto listedThroughLink = product.classify("/linked", kMe);
    ASSERT_TRUE(listed.ok() && listedThroughLink.ok());
    EXPECT_EQ(listed->kind(), Kind::UserOwned) << "the list names the link's spelling, not this one";
    EXPECT_EQ(listedThroughLink->kind(), Kind::PackageManaged);
}

TEST(InstallLocation, RootsOwnPrefixIsTheSystemsEvenForRoot) {
    InstalledProduct product;
    auto location = product.classify("/prefix", kMe);
    ASSERT_TRUE(location.ok());
    ASSERT_EQ(location->kind(), Kind::UserOwned);
    // Run as root, the prefix becomes root's; otherwise root asks about a prefix that is not its own.
    if (getuid() == 0) {
        ASSERT_EQ(::lchown(product.tree.path("/prefix").c_str(), 0, static_cast<gid_t>(-1)), 0);
    }
    auto asRoot =
        InstallLocation::classify(product.tree.path("/prefix"), PackageDatabase(product.tree.path("/dpkg")), 0);
    ASSERT_TRUE(asRoot.ok());
    EXPECT_EQ(asRoot->kind(), Kind::RootOwned);
}

TEST(InstallLocation, APrefixThatIsNoFolderCannotBeClassified) {
    InstalledProduct product;
    for (const std::string& prefix : {std::string("relative/prefix"), std::string(), product.tree.path("/missing"),
                                      product.tree.path("/prefix/bin/orvo3d")}) {
        auto location = InstallLocation::classify(prefix, PackageDatabase(product.tree.path("/dpkg")), kMe);
        EXPECT_FALSE(location.ok()) << prefix;
    }
}

} // namespace
} // namespace sys
