/*
 * Checks how plug-in UUIDs are parsed and at which step PlugInLoader::load refuses a bundle. The
 * fixture keeps one bundle folder in a temporary home; a test rewrites its Info.plist through
 * info() and writeInfo(), then compares the code from loadError() with the step that should fail.
 * The cases go step by step deeper into loading, and none ends with a loaded driver.
 */
#include "platform/audio/hal/host/PlugInLoader.h"

#include "platform/foundation/PropertyList.h"

#include "platform/foundation/testsupport/TemporaryHome.h"
#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace hal {
namespace {

TEST(PlugInUUIDTest, ParsesTheTextFormInEitherCaseAndNothingElse) {
    auto uuid = PlugInUUID::parse("443abab8-E7B3-491A-B985-BEB9187030DB");
    ASSERT_TRUE(uuid.has_value());
    EXPECT_EQ(*uuid, kPlugInTypeUUID);
    EXPECT_EQ(uuid->toString(), "443ABAB8-E7B3-491A-B985-BEB9187030DB");
    // In order: empty, no hyphens, a last digit that is not hexadecimal, one character too many,
    // and a first hyphen one place early, which keeps the right length.
    for (const char* bad : {"", "443ABAB8E7B3491AB985BEB9187030DB", "443ABAB8-E7B3-491A-B985-BEB9187030DX",
                            "443ABAB8-E7B3-491A-B985-BEB9187030DB0", "443ABAB-8E7B3-491A-B985-BEB9187030DB"}) {
        EXPECT_FALSE(PlugInUUID::parse(bad).has_value()) << bad;
    }
}

class PlugInLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(folder + "/Bad.driver"); }

    void writeInfo(const fnd::Value& info) {
        auto bytes = fnd::PropertyList::encode(info, fnd::PropertyList::Format::Xml);
        ASSERT_TRUE(bytes.ok());
        std::ofstream(folder + "/Bad.driver/Info.plist", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    }
    // Gives 0 when the load unexpectedly succeeds; the error codes start at 1, so no expected code
    // can match it.
    int64_t loadError() {
        auto loaded = PlugInLoader::load(folder + "/Bad.driver");
        EXPECT_FALSE(loaded.ok());
        return loaded.ok() ? 0 : loaded.error().code();
    }
    // The factory UUID joins the two dictionaries: the type lists it, and the factories map it to
    // the function name.
    static fnd::Value info(const std::string& executable, const std::string& type, const std::string& function) {
        const std::string factory = "652FA004-EE2A-430B-8D13-ED7CF85EBD7D";
        return fnd::Value{{"CFBundleExecutable", executable},
                          {"CFPlugInFactories", fnd::Value{{factory, function}}},
                          {"CFPlugInTypes", fnd::Value{{type, fnd::Array{factory}}}}};
    }

    // Must stay declared before `folder`, whose initializer calls home.path().
    fnd::test::TemporaryHome home{"orvo-loader-test"};
    const std::string folder = home.path();
};

TEST_F(PlugInLoaderTest, RefusesBundlesThatDoNotOfferADriver) {
    const std::string type = kPlugInTypeUUID.toString();
    EXPECT_EQ(PlugInLoader::load(folder + "/Missing.driver").error().code(), PlugInLoader::kBundleMissing);

    // The library must be a file directly in the bundle folder.
    for (const char* executable : {"", "../Bad.so", "Missing.so", "."}) {
        writeInfo(info(executable, type, "Create"));
        EXPECT_EQ(loadError(), PlugInLoader::kExecutableInvalid) << executable;
    }

    std::ofstream(folder + "/Bad.driver/Text.so") << "not a library";
    // The file is no library either, so getting kTypeNotServed shows that the type is checked
    // before the library is opened.
    writeInfo(info("Text.so", "00000000-0000-0000-0000-000000000001", "Create"));
    EXPECT_EQ(loadError(), PlugInLoader::kTypeNotServed);
    writeInfo(info("Text.so", type, "Create"));
    EXPECT_EQ(loadError(), PlugInLoader::kLibraryNotLoaded);

    // A real library that exports no such factory.
    Dl_info math{};
    // The cast picks the double overload of cos; dladdr then tells which library file holds it.
    ASSERT_NE(::dladdr(reinterpret_cast<const void*>(static_cast<double (*)(double)>(&::cos)), &math), 0);
    std::filesystem::copy_file(math.dli_fname, folder + "/Bad.driver/Real.so");
    writeInfo(info("Real.so", type, "Nothing_Create"));
    EXPECT_EQ(loadError(), PlugInLoader::kFactoryMissing);
}

} // namespace
} // namespace hal
