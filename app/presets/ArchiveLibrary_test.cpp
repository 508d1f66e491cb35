#include "app/presets/ArchiveLibrary.h"

#include "app/presets/OVHeadphoneEQInstallService.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/SharedLibrary.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

std::string shippedArchive() {
    const auto bundle = fnd::Bundle::main();
    return bundle ? OVHeadphoneEQInstallService::packagedFile(*bundle, OVHeadphoneEQInstallService::kArchiveResource)
                        .value_or("")
                  : "";
}

fnd::Expected<fnd::Process::Result> runProbe(const std::string& archive, const std::string& destination,
                                             const std::map<std::string, std::string>& environment = {}) {
    fnd::Process::Options options;
    options.arguments = {ORVO_PRESETS_LAZYLOAD_PROBE, archive, destination};
    options.environment = environment;
    options.timeout = 60.0;
    return fnd::Process::run(options);
}

// The probe links the library without libarchive, as the player does: a start maps no libarchive, and the first
// unpack opens it and unpacks every shipped model through it.
TEST(ArchiveLibraryTest, LibarchiveIsMappedOnlyFromTheFirstUnpack) {
    fnd::test::TemporaryHome home("orvo-archive-lazy");
    const std::string archive = shippedArchive();
    ASSERT_FALSE(archive.empty());

    const std::string destination = home.file("data/o3dheadphoneeq");
    auto result = runProbe(archive, destination);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->succeeded()) << result->standardError;
    EXPECT_EQ(result->standardOutput, "mapped-at-start 0\n"
                                      "unpacked 1\n"
                                      "mapped-after-unpack 1\n")
        << result->standardError;
    const std::vector<std::string> models = OVHeadphoneEQInstallService::headphoneModelNames();
    ASSERT_FALSE(models.empty());
    for (const std::string& model : models) {
        EXPECT_TRUE(std::filesystem::is_regular_file(destination + "/" + model + ".tsv")) << model;
    }
}

// A library that is not libarchive stands under libarchive's name where the loader looks first: the unpack fails as
// a broken archive would, leaves no folder behind, and the log says why.
TEST(ArchiveLibraryTest, WithoutLibarchiveTheUnpackFailsWithTheReason) {
    fnd::test::TemporaryHome home("orvo-archive-nolib");
    const std::string impostor = fnd::SharedLibrary::loadedPath("libm.so.6");
    ASSERT_FALSE(impostor.empty());
    std::filesystem::create_directories(home.file("lib"));
    std::filesystem::copy_file(impostor, home.file("lib/libarchive.so.13"));

    const std::string destination = home.file("data/o3dheadphoneeq");
    auto result = runProbe(shippedArchive(), destination, {{"LD_LIBRARY_PATH", home.file("lib")}});
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->succeeded()) << result->standardError;
    EXPECT_NE(result->standardOutput.find("mapped-at-start 0\nunpacked 0\n"), std::string::npos)
        << result->standardOutput;
    EXPECT_NE(result->standardError.find("archive reading unavailable: libarchive.so.13 has no archive_read_new"),
              std::string::npos)
        << result->standardError;
    EXPECT_FALSE(std::filesystem::exists(destination));
}

TEST(ArchiveLibraryTest, LoadingResolvesEveryForwardedFunction) {
    ASSERT_EQ(ArchiveLibrary::load(), "");
    EXPECT_NE(ArchiveLibrary::function(0), nullptr);
}

} // namespace
