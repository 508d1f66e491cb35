/*
 * Checks the driver folder override against a table of values, then the layout made for a prefix
 * and the prefix of the running test program. The first test changes the process environment and
 * clears it at the end; the second reads the real /proc/self/exe.
 */
#include "platform/system/PrivilegedLocations.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace sys {
namespace {

TEST(PrivilegedLocationsTest, TheDriverFolderOverrideIsAnAbsoluteFolderOrNothing) {
    const struct {
        const char* value;
        const char* folder;
    } cases[] = {
        {"/tmp/driver", "/tmp/driver"},
        {"/tmp/driver//", "/tmp/driver"},
        {"/", "/"},
        {"driver", ""},
        {"./driver", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        setenv(PrivilegedLocations::kDriverFolderVariable, c.value, 1);
        EXPECT_EQ(PrivilegedLocations::driverFolderOverride(), c.folder) << "'" << c.value << "'";
    }
    // Clears the variable for whatever runs later in this process, and covers the unset case,
    // which the table cannot express.
    unsetenv(PrivilegedLocations::kDriverFolderVariable);
    EXPECT_EQ(PrivilegedLocations::driverFolderOverride(), "");
}

TEST(PrivilegedLocationsTest, APrefixHasTheInstalledLayoutAndTheRunningPrefixIsAboveTheProgramsFolder) {
    const PrivilegedLocations locations = PrivilegedLocations::forPrefix("/home/user/.local", 1000);
    EXPECT_EQ(locations.sourceFolder, "/home/user/.local/share/orvo3d/Install");
    EXPECT_EQ(locations.driverFolder, "/home/user/.local/lib/orvo3d");
    EXPECT_EQ(locations.prefix, "/home/user/.local");
    EXPECT_EQ(locations.trustedOwner, 1000u);
    EXPECT_TRUE(locations.restartAudioHost.empty());
    EXPECT_EQ(locations.programs, PrivilegedLocations::fromBuild().programs);
    EXPECT_EQ(PrivilegedLocations::fromBuild().prefix, PrivilegedLocations::configuredPrefix());

    char self[PATH_MAX];
    ASSERT_NE(realpath("/proc/self/exe", self), nullptr);
    const std::string program = self;
    const std::string prefix = PrivilegedLocations::runningPrefix();
    EXPECT_EQ(program.rfind(prefix + "/", 0), 0u) << program;
    // With the program "/b/bin/t" and the prefix "/b", the search from index 3 finds the slash at
    // 6, which is also the last one.
    EXPECT_EQ(program.find('/', prefix.size() + 1), program.rfind('/')) << "one folder between prefix and program";
}

} // namespace
} // namespace sys
