/*
 * Runs the helper's client against a fake runner whose folders all lie in a temporary tree, so
 * bundles are really copied, refused and removed without any prompt. Most tests change the tree,
 * call one operation and then check both the outcome and what is on disk, as a refusal must also
 * leave the target untouched. The removal tests build on the same fixture with a whole installed
 * product and a package database beside it. A few checks call the operations directly, to show
 * that they do not rely on the client having checked first.
 */
#include "platform/system/PrivilegedHelper.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/system/PrivilegedOperations.h"
#include "platform/system/testsupport/FakePrivilegedRunner.h"
#include "platform/system/testsupport/FixtureTree.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace sys {
namespace {

// Lays out a source folder with the driver, the plugins and one stray bundle, a second driver
// outside that folder, and empty target folders.
class PrivilegedHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"/source", "/driver", "/plugins", "/elsewhere"}) {
            tree_.makeFolder(folder, 0755);
        }
        writeBundle("/source/OrvoAudio.driver", "first");
        writeBundle("/elsewhere/OrvoAudio.driver", "stray");
        writeBundle("/source/GainLift.component", "gain");
        writeBundle("/source/PolarityFlip.component", "flip");
        writeBundle("/source/Other.component", "other");
    }

    // The version is a plain marker text in Info.plist, by which a test tells which bundle was
    // installed. The modes are given explicitly because the operations judge a source by them.
    void writeBundle(const std::string& folder, const std::string& version) const {
        tree_.makeFolder(folder, 0755);
        tree_.makeFolder(folder + "/Contents", 0755);
        tree_.write(folder + "/Info.plist", version, 0644);
        tree_.write(folder + "/Contents/Plugin.so", "code " + version, 0755);
    }

    // A missing bundle gives an empty text, which matches none of the markers.
    std::string installed(const std::string& bundle) const {
        auto text = fnd::FileSystem::readText(tree_.path(bundle + "/Info.plist"));
        return text ? *text : std::string();
    }

    // A folder that cannot be listed looks the same as an empty one.
    std::vector<std::string> entries(const std::string& folder) const {
        auto names = fnd::FileSystem::list(tree_.path(folder));
        return names ? *names : std::vector<std::string>{};
    }

    // The order matters: the runner is built from the tree's root and the helper from the runner,
    // and members are initialised from top to bottom.
    test::FixtureTree tree_{"orvo-privileged"};
    std::shared_ptr<test::FakePrivilegedRunner> runner_ = std::make_shared<test::FakePrivilegedRunner>(tree_.root());
    PrivilegedHelper helper_{runner_};
};

TEST_F(PrivilegedHelperTest, InstallsReplacesAndRemovesTheDriverBundle) {
    PrivilegedHelper::Outcome outcome = helper_.installDriver(tree_.path("/source/OrvoAudio.driver"), "multichannel");
    ASSERT_TRUE(outcome.succeeded()) << outcome.message;
    EXPECT_EQ(installed("/driver/OrvoAudio.driver"), "first");
    struct stat info {};
    ASSERT_EQ(stat(tree_.path("/driver/OrvoAudio.driver/Contents/Plugin.so").c_str(), &info), 0);
    // The mask also keeps the set-user, set-group and sticky bits, so the copy must have exactly
    // the mode 0755 and none of those.
    EXPECT_EQ(info.st_mode & 07777, 0755u);

    // Changes the source in place, so the second install has to replace an existing bundle.
    writeBundle("/source/OrvoAudio.driver", "second");
    outcome = helper_.installDriver(tree_.path("/source/OrvoAudio.driver"), "multichannel");
    ASSERT_TRUE(outcome.succeeded()) << outcome.message;
    EXPECT_EQ(installed("/driver/OrvoAudio.driver"), "second");
    EXPECT_EQ(entries("/driver"), std::vector<std::string>{"OrvoAudio.driver"}) << "no staging copy left behind";

    EXPECT_TRUE(helper_.removeDriver().succeeded());
    EXPECT_TRUE(entries("/driver").empty());
    EXPECT_TRUE(helper_.removeDriver().succeeded()) << "removing what is gone succeeds";
}

TEST_F(PrivilegedHelperTest, RefusesEveryPathButTheProductsOwnCanonicalSource) {
    // Gives the real source folder a second path, for the case that goes through a link.
    tree_.symlink(tree_.path("/source"), "/link");
    struct Case {
        const char* label;
        std::string source;
    };
    const Case cases[] = {
        {"relative", "source/OrvoAudio.driver"},
        {"climbing", tree_.path("/driver/../source/OrvoAudio.driver")},
        {"dot", tree_.path("/source/./OrvoAudio.driver")},
        {"trailing slash", tree_.path("/source/OrvoAudio.driver/")},
        {"through a symlink", tree_.path("/link/OrvoAudio.driver")},
        {"outside the source folder", tree_.path("/elsewhere/OrvoAudio.driver")},
        {"another bundle", tree_.path("/source/Other.component")},
        {"missing", tree_.path("/source/Missing.driver")},
        {"the system", "/etc"},
    };
    // The climbing, dot, trailing slash and symlink paths all lead to the real driver bundle, so
    // it is the way they are written that gets them refused, not a missing file. The stray driver
    // and the other component exist as well, but in the wrong folder or under the wrong name.
    for (const Case& c : cases) {
        const PrivilegedHelper::Outcome outcome = helper_.installDriver(c.source, "multichannel");
        EXPECT_EQ(outcome.status, PrivilegedOperations::kRefused) << c.label << ": " << outcome.message;
        EXPECT_FALSE(outcome.message.empty()) << c.label;
    }
    EXPECT_TRUE(entries("/driver").empty());
}

// Each change is undone before the next one, so every refusal has a single cause, and the install
// at the end shows that nothing else stood in the way.
TEST_F(PrivilegedHelperTest, RefusesASourceOthersCanChangeOrThatHoldsASymlink) {
    const std::string source = tree_.path("/source/OrvoAudio.driver");
    tree_.symlink("/etc/shadow", "/source/OrvoAudio.driver/Contents/secret");
    EXPECT_EQ(helper_.installDriver(source, "multichannel").status, PrivilegedOperations::kRefused);
    ASSERT_EQ(unlink(tree_.path("/source/OrvoAudio.driver/Contents/secret").c_str()), 0);

    // One file that others may write is enough to refuse the whole bundle.
    chmod(tree_.path("/source/OrvoAudio.driver/Info.plist").c_str(), 0666);
    EXPECT_EQ(helper_.installDriver(source, "multichannel").status, PrivilegedOperations::kRefused);
    chmod(tree_.path("/source/OrvoAudio.driver/Info.plist").c_str(), 0644);

    // The bundle itself is in order again, but whoever can write to its folder could swap it for
    // another.
    chmod(tree_.path("/source").c_str(), 0777);
    EXPECT_EQ(helper_.installDriver(source, "multichannel").status, PrivilegedOperations::kRefused);
    chmod(tree_.path("/source").c_str(), 0755);

    // Only root can give a file to another owner, so this part is left out for an ordinary user.
    if (getuid() == 0) {
        // A bundle the user could have put there: owned by someone other than the trusted owner.
        ASSERT_EQ(lchown(tree_.path("/source/OrvoAudio.driver/Contents/Plugin.so").c_str(), 65534, 65534), 0);
        const PrivilegedHelper::Outcome outcome = helper_.installDriver(source, "multichannel");
        EXPECT_EQ(outcome.status, PrivilegedOperations::kRefused) << outcome.message;
        ASSERT_EQ(lchown(tree_.path("/source/OrvoAudio.driver/Contents/Plugin.so").c_str(), 0, 0), 0);
    }
    // Checked before the last install, which fills the folder: none of the refused attempts had
    // written anything.
    EXPECT_TRUE(entries("/driver").empty());
    EXPECT_TRUE(helper_.installDriver(source, "multichannel").succeeded())
        << "the same bundle, once it is safe, installs";
}

TEST_F(PrivilegedHelperTest, InstallsOnlyTheProductsPlugins) {
    PrivilegedHelper::Outcome outcome = helper_.installPlugins(
        {tree_.path("/source/GainLift.component"), tree_.path("/source/PolarityFlip.component")});
    ASSERT_TRUE(outcome.succeeded()) << outcome.message;
    EXPECT_EQ(installed("/plugins/GainLift.component"), "gain");
    EXPECT_EQ(installed("/plugins/PolarityFlip.component"), "flip");
    ASSERT_TRUE(helper_.removePlugins().succeeded());
    EXPECT_TRUE(entries("/plugins").empty());

    // The first source is a valid one. Were each plugin copied as soon as it passed, that one
    // would be left in the folder when the second is refused.
    outcome = helper_.installPlugins({tree_.path("/source/GainLift.component"), tree_.path("/source/Other.component")});
    EXPECT_EQ(outcome.status, PrivilegedOperations::kRefused);
    EXPECT_TRUE(entries("/plugins").empty()) << "nothing is written unless every source passes";
}

TEST_F(PrivilegedHelperTest, EachVariantInstallsTheOneBundleWithItsChannelCountAndOthersAreRefusedUnrun) {
    // The shipped file holds a marker that is no property list, so a readable channel count in the
    // installed copy must have been written by the install.
    tree_.write("/source/OrvoAudio.driver/Resources/Channels.plist", "shipped", 0644);
    const std::string source = tree_.path("/source/OrvoAudio.driver");
    struct Case {
        const char* variant;
        int channels;
    };
    // Stereo comes twice, to show that switching back works over a bundle that holds the other
    // count.
    const Case cases[] = {{"stereo", 2}, {"multichannel", 6}, {"stereo", 2}};
    for (const Case& c : cases) {
        const PrivilegedHelper::Outcome outcome = helper_.installDriver(source, c.variant);
        ASSERT_TRUE(outcome.succeeded()) << c.variant << ": " << outcome.message;
        auto channels = fnd::PropertyList::readFile(tree_.path("/driver/OrvoAudio.driver/Resources/Channels.plist"));
        ASSERT_TRUE(channels.ok() && channels->isDictionary()) << c.variant;
        EXPECT_EQ((*channels)["channelCount"].intValue(), c.channels) << c.variant;
        EXPECT_EQ(installed("/driver/OrvoAudio.driver"), "first") << "the rest of the bundle is the shipped one";
    }
    EXPECT_EQ(fnd::FileSystem::readText(tree_.path("/source/OrvoAudio.driver/Resources/Channels.plist")).value(),
              "shipped")
        << "only the installed copy is written";

    // Taken here because the installs above have already been recorded; the refused variants must
    // add nothing to it.
    const size_t runs = runner_->runs().size();
    // Near misses: another case, a trailing space, a path and the bare channel count. The variant
    // has to match exactly.
    for (const char* variant : {"", "Stereo", "mono", "multichannel ", "../stereo", "6"}) {
        const PrivilegedHelper::Outcome outcome = helper_.installDriver(source, variant);
        EXPECT_EQ(outcome.status, PrivilegedOperations::kRefused) << "'" << variant << "'";
        EXPECT_NE(outcome.message.find("install-driver: choosing the variant"), std::string::npos) << outcome.message;
    }
    EXPECT_EQ(runner_->runs().size(), runs) << "an unknown variant never reaches the helper";

    // The helper program refuses it on its own too, before it looks at the source.
    std::string message;
    // As a source, /etc is refused too, so only the word "variant" in the message shows which
    // check came first.
    EXPECT_EQ(PrivilegedOperations(runner_->locations()).run({"install-driver", "/etc", "surround"}, &message),
              PrivilegedOperations::kRefused);
    EXPECT_NE(message.find("variant"), std::string::npos) << message;
    // A missing argument is a usage error, kept apart from the refusal of a wrong one.
    EXPECT_EQ(PrivilegedOperations(runner_->locations()).run({"install-driver", source}, &message),
              PrivilegedOperations::kUsage)
        << "a variant is required";
}

// Each call is a lambda, so its change to the tree or the runner is made only when its turn comes.
// The changes are not undone, so the order of the cases counts.
TEST_F(PrivilegedHelperTest, MessagesNameTheOperationAndTheFailingStep) {
    struct Case {
        const char* label;
        std::function<PrivilegedHelper::Outcome()> call;
        int32_t status;
        const char* says;
    };
    const Case cases[] = {
        {"a source outside the source folder",
         [&] { return helper_.installDriver(tree_.path("/elsewhere/OrvoAudio.driver"), "stereo"); },
         PrivilegedOperations::kRefused, "install-driver: checking the source: "},
        {"a missing driver folder",
         [&] {
             // rmdir removes only an empty folder; this one is empty because the case before was
             // refused.
             rmdir(tree_.path("/driver").c_str());
             return helper_.installDriver(tree_.path("/source/OrvoAudio.driver"), "stereo");
         },
         PrivilegedOperations::kRefused, "install-driver: checking the target folder: "},
        {"a helper that cannot run",
         [&] {
             // Stays set for the rest of the test, so this case has to be the last that runs the
             // helper.
             runner_->setUnrunnable(true);
             return helper_.removeProduct();
         },
         127, "remove-product: the authorisation failed or the helper could not run"},
    };
    for (const Case& c : cases) {
        const PrivilegedHelper::Outcome outcome = c.call();
        EXPECT_EQ(outcome.status, c.status) << c.label << ": " << outcome.message;
        EXPECT_FALSE(outcome.succeeded()) << c.label;
        // A helper that could not run ends with 127, which must not be taken for a user who
        // dismissed the prompt.
        EXPECT_FALSE(outcome.dismissed()) << c.label;
        EXPECT_EQ(outcome.message.rfind(c.says, 0), 0u) << c.label << ": " << outcome.message;
    }
    // Both paths are put together from the runner's locations alone, so they are answered although
    // the helper can no longer run.
    EXPECT_EQ(helper_.driverSource(), tree_.path("/source/OrvoAudio.driver"));
    EXPECT_EQ(helper_.installedDriver(), tree_.path("/driver/OrvoAudio.driver"));
}

// The product as `cmake --install` lays it out under a prefix, beside things that are not the product's.
class RemoveProductTest : public PrivilegedHelperTest {
protected:
    void SetUp() override {
        PrivilegedHelperTest::SetUp();
        layOut();
    }

    // Clears the three folders first, so that it can be called again to undo whatever a case did
    // to them. The listed path lib/orvo3d-extra begins like the product's own folder but is a
    // different entry, so it must not make a package the owner.
    void layOut() const {
        for (const char* folder : {"/prefix", "/dpkg", "/kept"}) {
            fnd::FileSystem::remove(tree_.path(folder));
        }
        for (const char* file :
             {"/prefix/bin/orvo3d", "/prefix/bin/Orvo3DHelper", "/prefix/bin/OrvoPlayer", "/prefix/bin/other",
              "/prefix/lib/orvo3d/orvo3d-privileged", "/prefix/lib/orvo3d/OrvoAudio.driver/OrvoAudio.so",
              "/prefix/lib/libother.so", "/prefix/share/orvo3d/Install/OrvoAudio.driver/Info.plist",
              "/prefix/share/orvo3d/Resources/en.lproj/Localizable.strings",
              "/prefix/share/applications/com.lumentide.Orvo3D.desktop",
              "/prefix/share/applications/com.lumentide.OrvoPlayer.desktop",
              "/prefix/share/applications/com.lumentide.Orvo3DHelper.desktop",
              "/prefix/share/applications/other.desktop", "/prefix/share/polkit-1/actions/org.orvo3d.privileged.policy",
              "/prefix/share/polkit-1/actions/org.other.policy", "/kept/secret"}) {
            tree_.write(file, "x", 0644);
        }
        // Packages that list neighbours and look-alikes, never the product.
        tree_.write("/dpkg/other.list", "/.\n/usr/bin/orvo3d\n" + tree_.path("/prefix/bin/other") + "\n" +
                                            tree_.path("/prefix/lib/orvo3d-extra") + "\n");
        // Names a file of the product, but only files ending in ".list" count, so this one must
        // not block the removal.
        tree_.write("/dpkg/orvo3d.md5sums", tree_.path("/prefix/bin/orvo3d") + "\n");
    }

    // Lists the direct entries of each folder in a fixed order, so two calls can be compared.
    // /kept is among them, to show damage outside the prefix.
    std::vector<std::string> left() const {
        std::vector<std::string> paths;
        for (const char* folder : {"/prefix/bin", "/prefix/lib", "/prefix/share", "/prefix/share/applications",
                                   "/prefix/share/polkit-1/actions", "/kept"}) {
            for (const std::string& name : entries(folder)) {
                paths.push_back(std::string(folder) + "/" + name);
            }
        }
        return paths;
    }
};

TEST_F(RemoveProductTest, RemovesOnlyTheProductAndNeverFollowsALink) {
    // Links inside the product lead out of it; they go, what they point at stays.
    tree_.symlink(tree_.path("/kept"), "/prefix/lib/orvo3d/Components");
    // A link to a file, beside the link to a folder above: the removal must take each as an entry
    // and not go through it.
    tree_.symlink(tree_.path("/kept/secret"), "/prefix/share/orvo3d/secret");
    const PrivilegedHelper::Outcome outcome = helper_.removeProduct();
    ASSERT_TRUE(outcome.succeeded()) << outcome.message;
    // The shared folders stay, since other programs have files in them; /kept/secret is still
    // there although both links led to it.
    EXPECT_EQ(left(),
              (std::vector<std::string>{"/prefix/bin/other", "/prefix/lib/libother.so", "/prefix/share/applications",
                                        "/prefix/share/polkit-1", "/prefix/share/applications/other.desktop",
                                        "/prefix/share/polkit-1/actions/org.other.policy", "/kept/secret"}));
    EXPECT_TRUE(helper_.removeProduct().succeeded()) << "removing what is gone succeeds";
}

// One case for each reason to refuse. A package may list a single program or something deep inside
// a product folder, and the package named in the message is its list's file name without ".list".
TEST_F(RemoveProductTest, RefusesWhatAPackageOwnsOrWhatAPathCouldSteerElsewhereAndRemovesNothing) {
    struct Case {
        const char* label;
        std::function<void()> arrange;
        const char* says;
    };
    // The permission cases differ on purpose: the share folder is open to everyone, while for the
    // prefix write access for the group is already enough. The build tree is recognised by its
    // CMakeCache.txt.
    const Case cases[] = {
        {"a package lists a program",
         [&] { tree_.write("/dpkg/orvo3d:amd64.list", "/.\n/usr\n" + tree_.path("/prefix/bin/orvo3d") + "\n"); },
         "remove-product: checking the package database: the files of the product belong to the package "
         "\"orvo3d:amd64\" of dpkg; remove it with the package manager"},
        {"a package lists a file inside lib/orvo3d",
         [&] { tree_.write("/dpkg/orvo3d.list", tree_.path("/prefix/lib/orvo3d/orvo3d-privileged") + "\n"); },
         "remove-product: checking the package database: "},
        {"the folder of an item is a link",
         [&] {
             // The files can still be reached under their old paths after this, but they now lie
             // outside the prefix, behind the link.
             ASSERT_EQ(rename(tree_.path("/prefix/share").c_str(), tree_.path("/kept/share").c_str()), 0);
             tree_.symlink(tree_.path("/kept/share"), "/prefix/share");
         },
         "remove-product: checking "},
        {"others may change the folder of an item", [&] { chmod(tree_.path("/prefix/share").c_str(), 0777); },
         "remove-product: checking "},
        {"others may change the prefix", [&] { chmod(tree_.path("/prefix").c_str(), 0775); },
         "remove-product: checking the prefix"},
        {"the prefix is a build tree", [&] { tree_.write("/prefix/CMakeCache.txt", "# build\n"); },
         "remove-product: checking the prefix: "},
    };
    // Everything is laid out anew for each case, so a link, mode or list from the case before
    // cannot cause the refusal.
    for (const Case& c : cases) {
        layOut();
        c.arrange();
        // Taken after the case's own changes, so a difference can only come from the removal.
        const std::vector<std::string> before = left();
        const PrivilegedHelper::Outcome outcome = helper_.removeProduct();
        EXPECT_EQ(outcome.status, PrivilegedOperations::kRefused) << c.label << ": " << outcome.message;
        EXPECT_EQ(outcome.message.rfind(c.says, 0), 0u) << c.label << ": " << outcome.message;
        EXPECT_EQ(left(), before) << c.label;
        EXPECT_TRUE(fnd::FileSystem::exists(tree_.path("/kept/secret"))) << c.label;
    }
}

// With the prompt dismissed the status is -128 and not the 126 that pkexec reports. Once that is
// switched off, the same helper runs normally again, as nothing about the dismissal is remembered.
TEST_F(PrivilegedHelperTest, ADismissedPromptAnswersUserCancelledAndOtherOutcomesKeepTheirStatus) {
    runner_->setDismissed(true);
    EXPECT_EQ(helper_.installDriver(tree_.path("/source/OrvoAudio.driver"), "multichannel").status,
              PrivilegedHelper::kUserCancelled);
    runner_->setDismissed(false);
    EXPECT_TRUE(helper_.restartAudioHost().succeeded());
    // An operation without arguments is passed as its name alone.
    EXPECT_EQ(runner_->runs().back(), std::vector<std::string>{"restart-audio-host"});

    std::string message;
    // These locations are default-made and the runner is not involved: too few arguments, an
    // unknown operation and an empty list are each answered as a usage error.
    const PrivilegedOperations operations(PrivilegedLocations{});
    EXPECT_EQ(operations.run({"install-driver"}, &message), PrivilegedOperations::kUsage);
    EXPECT_EQ(operations.run({"rm", "-rf", "/"}, &message), PrivilegedOperations::kUsage);
    EXPECT_EQ(operations.run({}, &message), PrivilegedOperations::kUsage);
}

} // namespace
} // namespace sys
