/*
 * Exercises the installer with the real built plug-in libraries and checks the process-wide
 * component catalogue: how many entries each description has, and what was logged on a failure.
 * Since the catalogue outlives a test, the fixture removes both units before each one, and the
 * table of faulty folders does so again for each case. Faulty folders are built from links, so one
 * good library under another's name plays the broken one.
 */
#include "app/devices/OVComponentInstaller.h"

#include "engine/effects/OrvoAudioPlugIns.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/Component.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

const au::ComponentDescription kGainLift = LTAudioComponentDescription::getGainLiftComponentDescription();
const au::ComponentDescription kPolarityFlip = LTAudioComponentDescription::getPolarityFlipComponentDescription();

// The plug-ins come from lib/orvo3d/ of the build tree, as the program takes them from its install tree. Each test
// starts from a catalogue without the two units, whatever ran before it in this process.
class OVComponentInstallerTest : public ::testing::Test {
protected:
    void SetUp() override { clearCatalogue(); }

    static void clearCatalogue() {
        for (const au::ComponentDescription& description : {kGainLift, kPolarityFlip}) {
            // The search starts again from null after each removal, because the entry just found
            // is gone. The loop also takes out duplicates of one description, so the counts in the
            // tests start from zero.
            while (const au::Component* component = au::Component::findNext(nullptr, description)) {
                au::Component::unregisterClass(component);
            }
        }
    }

    // A plug-ins folder holding links to some of the built libraries, under other names where asked.
    std::string folderWith(const std::vector<std::pair<std::string, std::string>>& links) const {
        // The folder name is the same on each call, and symlink does not replace an existing name.
        // A test that calls this twice has to remove the folder in between.
        const std::string folder = temporary.file("plugins");
        EXPECT_TRUE(fnd::FileSystem::createDirectories(folder));
        for (const auto& [library, name] : links) {
            EXPECT_EQ(symlink((builtIn + "/" + library).c_str(), (folder + "/" + name).c_str()), 0);
        }
        return folder;
    }

    const std::string builtIn = fnd::Bundle::main()->builtInPlugInsPath();
    fnd::test::TemporaryHome temporary;
};

TEST_F(OVComponentInstallerTest, RegistersBothUnitsOnce) {
    OVComponentInstaller installer;
    EXPECT_TRUE(installer.installComponents());
    EXPECT_TRUE(installer.installComponents()) << "the director asks at every begin and resume";
    EXPECT_TRUE(OVComponentInstaller(builtIn).installComponents()) << "another installer finds them in";
    EXPECT_EQ(au::Component::count(kGainLift), 1u);
    EXPECT_EQ(au::Component::count(kPolarityFlip), 1u);
    // A count shows only that an entry exists. Making a unit shows that the factory can still be
    // reached after the installer closed its own handle to the library.
    std::unique_ptr<au::AudioUnit> unit;
    EXPECT_EQ(au::Component::instantiate(kPolarityFlip, unit), au::kNoErr);
}

TEST_F(OVComponentInstallerTest, UnitsTheStartUpRegisteredCountAsInstalled) {
    ASSERT_EQ(OrvoAudioPlugIns::registerUnit(builtIn, OrvoAudioPlugIns::kGainLiftLibrary,
                                             OrvoAudioPlugIns::kGainLiftFactory, kGainLift, "ltov: GainLift"),
              au::kNoErr);
    // The installer has to find the entry made above and return true without loading anything; a
    // second registration would raise the count to 2.
    EXPECT_TRUE(OVComponentInstaller(builtIn).installGainLiftComponent());
    EXPECT_EQ(au::Component::count(kGainLift), 1u);
}

TEST_F(OVComponentInstallerTest, WithoutTheVolumeBoostThePhaseInverterIsNotTried) {
    struct Case {
        const char* label;
        // The library found under GainLift's name; "" for none.
        std::string gainLiftFrom;
        std::string logged;
    };
    // In the first case no file has GainLift's name, so dlopen fails. In the second the file
    // loads, but it is PolarityFlip's library, so dlsym finds no GainLiftFactory and the message
    // names the factory.
    const Case cases[] = {
        {"missing", "", "Failed to load bundle at "},
        {"without its factory", OrvoAudioPlugIns::kPolarityFlipLibrary, "Failed to get GainLiftFactory pointer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The previous case ended by registering PolarityFlip, which would break this case's
        // expected count of 0.
        clearCatalogue();
        fnd::FileSystem::remove(temporary.file("plugins"));
        // PolarityFlip's own library is present in both cases, so its count of 0 comes from the &&
        // in installComponents and not from a missing file.
        std::vector<std::pair<std::string, std::string>> links = {
            {OrvoAudioPlugIns::kPolarityFlipLibrary, OrvoAudioPlugIns::kPolarityFlipLibrary}};
        if (!c.gainLiftFrom.empty()) {
            links.emplace_back(c.gainLiftFrom, OrvoAudioPlugIns::kGainLiftLibrary);
        }
        const std::string folder = folderWith(links);
        fnd::LogCapture log;
        EXPECT_FALSE(OVComponentInstaller(folder).installComponents());
        EXPECT_TRUE(log.contains(c.logged)) << "logged: " << (log.entries().empty() ? "" : log.entries()[0].message);
        EXPECT_EQ(au::Component::count(kGainLift), 0u);
        EXPECT_EQ(au::Component::count(kPolarityFlip), 0u);
        EXPECT_TRUE(OVComponentInstaller(folder).installPolarityFlipComponent()) << "the phase inverter itself is fine";
    }
}

} // namespace
