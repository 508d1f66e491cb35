#include "app/core/OVServiceLocator.h"
#include "app/core/OVUniqueMediaIDGenerator.h"
#include "app/core/testsupport/CoreTestHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The finder makes its generator with itself and keeps that one; no subsystem installs it.
TEST(OVUniqueMediaIDGenerator, TheFinderKeepsOneForItsLife) {
    core::test::CoreTestHome home;
    OVServiceFinder finder;
    const std::shared_ptr<OVUniqueMediaIDGenerator> generator = finder.uniqueMediaIDGenerator();
    ASSERT_TRUE(generator);
    EXPECT_EQ(finder.uniqueMediaIDGenerator(), generator);

    OVServiceLocator& locator = OVServiceLocator::sharedServiceLocator();
    EXPECT_EQ(locator.uniqueMediaIDGenerator(), locator.serviceFinder().uniqueMediaIDGenerator());
    EXPECT_NE(locator.uniqueMediaIDGenerator(), generator) << "each finder has its own";
}

} // namespace
