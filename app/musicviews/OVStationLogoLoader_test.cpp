/*
 * Runs the loader against a server on loopback and pumps the main queue until the answers arrive.
 * The first fixture serves a small logo, an oversized body, a 404 and an HTML page, and counts the
 * requests for the logo. The second adds a fake player world, so that the last test can follow a
 * logo from the server through the loader to the mini player's artwork. The loader's fetch count
 * and the server's request count tell a cached or shared answer from a new transfer.
 */
#include "app/musicviews/OVStationLogoLoader.h"

#include "app/controls/OVRoundedImageView.h"
#include "app/musicviews/OVPlayerVC.h"
#include "app/musicviews/OVPlayerViewControllerFakes.h"
#include "app/settings/testsupport/TemporaryHome.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileSystem.h"
#include "platform/net/testsupport/LoopbackServer.h"
#include "platform/net/testsupport/MainQueuePump.h"
#include "platform/ui/Image.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

using Outcome = OVStationLogoLoader::Outcome;

// Goes through a temporary file because the image is written to a path; the process id in the name
// keeps test processes running side by side apart. A failed read gives an empty string.
std::string pngBytes(double width, double height) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("orvo-station-logo-" + std::to_string(::getpid()) + ".png"))
            .string();
    EXPECT_TRUE(ui::Image::blank({width, height})->writePNG(path).ok());
    auto bytes = fnd::FileSystem::read(path);
    fnd::FileSystem::remove(path);
    return bytes.ok() ? std::string(bytes.value().begin(), bytes.value().end()) : std::string();
}

// The fetches run on the real clock: the transfers' time limits are real ones.
class OVStationLogoLoaderTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        fnd::Clock::setCurrent(fnd::Clock::system());
        logo_ = pngBytes(6, 4);
        server_.route("/logo.png", [this](const auto&, auto& exchange) {
            ++served_;
            exchange.respond(200, {}, logo_);
        });
        server_.route("/huge.png", [](const auto&, auto& exchange) {
            // 1 KB more than the 2 MB the loader takes.
            exchange.respond(200, {}, std::string(2 * 1024 * 1024 + 1024, 'x'));
        });
        server_.route("/gone.png", [](const auto&, auto& exchange) { exchange.respond(404, {}, "gone"); });
        server_.route("/page", [](const auto&, auto& exchange) { exchange.respond(200, {}, "<html></html>"); });
    }

    // Waits for one answer.
    std::pair<Outcome, std::shared_ptr<ui::Image>> load(OVStationLogoLoader& loader, const std::string& address) {
        std::optional<std::pair<Outcome, std::shared_ptr<ui::Image>>> answer;
        EXPECT_TRUE(loader.loadLogo(address, [&](Outcome o, std::shared_ptr<ui::Image> i) { answer.emplace(o, i); }));
        EXPECT_TRUE(net::test::MainQueuePump::runUntil([&] { return answer.has_value(); }));
        // A wait that ran out also reads as failed, but the expectation above has already reported
        // it.
        return answer.value_or(std::pair<Outcome, std::shared_ptr<ui::Image>>{Outcome::failed, nullptr});
    }

    net::test::LoopbackServer server_;
    std::string logo_;
    int served_ = 0;
};

TEST_F(OVStationLogoLoaderTest, ALogoIsFetchedOncePerAddressAndOversizedOrForeignAnswersAreRefused) {
    OVStationLogoLoader loader;
    auto [outcome, image] = load(loader, server_.url("/logo.png"));
    EXPECT_EQ(outcome, Outcome::image);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixelsWide(), 6);
    // The second refresh answers from the cache, at once.
    bool atOnce = false;
    // Nothing pumps the queue before the flag is checked, so only an answer given inside the call
    // can set it.
    EXPECT_TRUE(loader.loadLogo(server_.url("/logo.png"), [&](Outcome o, auto) { atOnce = o == Outcome::image; }));
    EXPECT_TRUE(atOnce);
    EXPECT_EQ(served_, 1);

    EXPECT_EQ(load(loader, server_.url("/huge.png")).first, Outcome::failed);
    EXPECT_EQ(load(loader, server_.url("/page")).first, Outcome::notAnImage);

    for (const char* refused : {"file:///etc/passwd", "ftp://radio.example/logo.png", "javascript:alert(1)", ""}) {
        bool answered = false;
        EXPECT_FALSE(loader.loadLogo(refused, [&](Outcome, auto) { answered = true; })) << refused;
        EXPECT_FALSE(answered);
    }
    // The logo, the oversized body and the page make three; the cached answer and the four refused
    // addresses add none.
    EXPECT_EQ(loader.fetchCount(), 3);
}

TEST_F(OVStationLogoLoaderTest, AsksWhileAFetchIsOnItsWayShareIt) {
    OVStationLogoLoader loader;
    int answers = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(
            loader.loadLogo(server_.url("/logo.png"), [&](Outcome o, auto) { answers += o == Outcome::image; }));
    }
    // All three asks were made before the queue is pumped, so no answer could come between them
    // and the later two had to join the first.
    EXPECT_TRUE(net::test::MainQueuePump::runUntil([&] { return answers == 3; }));
    EXPECT_EQ(loader.fetchCount(), 1);
    EXPECT_EQ(served_, 1);
}

class OVMiniPlayerLogoTest : public OVStationLogoLoaderTest {
protected:
    void SetUp() override {
        OVStationLogoLoaderTest::SetUp();
        const std::string resources = programResourcePath();
        home_ = std::make_unique<settings::test::TemporaryHome>();
        lendImages(resources, home_->bundlePath());
        OVPlayerViewControllerServices::setShared(world_.services());
    }
    void TearDown() override {
        // The shared services come from world_, so they are emptied before the fixture and its
        // members go.
        OVPlayerViewControllerServices::setShared({});
        home_.reset();
        OVStationLogoLoaderTest::TearDown();
    }
    std::unique_ptr<settings::test::TemporaryHome> home_;
    FakePlayerWorld world_;
};

TEST_F(OVMiniPlayerLogoTest, AStationsLogoBecomesTheArtworkUnlessAnotherStationCameFirst) {
    auto loader = std::make_shared<OVStationLogoLoader>();
    auto mini = OVPlayerVC::make();
    mini->setLogoLoader(loader);
    world_.radio = true;
    world_.logo = server_.url("/logo.png");
    mini->updateNowPlaying();
    const auto art = mini->mediaAlbumArt.lock();
    // The served logo is 6 pixels wide, which is how it is recognised here.
    ASSERT_TRUE(net::test::MainQueuePump::runUntil([&] { return art->image() && art->image()->pixelsWide() == 6; }));

    // A second station before the first one's logo came: the late logo stays away.
    auto fresh = std::make_shared<OVStationLogoLoader>();
    // The first loader has this logo in its cache and would answer at once; an empty one has to
    // fetch it, which leaves time for the station to change.
    mini->setLogoLoader(fresh);
    mini->updateNowPlaying();
    // The update above asked for the logo while the world still named it; the next one asks for an
    // address that answers 404. Neither answer can arrive yet, as the queue is not pumped.
    world_.logo = server_.url("/gone.png");
    mini->updateNowPlaying();
    EXPECT_EQ(art->image()->name(), "default_album_art");
    // Asked after the mini player, these answer after its own.
    int answered = 0;
    EXPECT_TRUE(fresh->loadLogo(server_.url("/logo.png"), [&](Outcome, auto) { ++answered; }));
    EXPECT_TRUE(fresh->loadLogo(server_.url("/gone.png"), [&](Outcome, auto) { ++answered; }));
    ASSERT_TRUE(net::test::MainQueuePump::runUntil([&] { return answered == 2; }));
    // Callers for one address are answered in the order they asked, so two answers here mean that
    // the mini player has had both of its own: the late logo was ignored and the failed fetch left
    // the default art in place.
    EXPECT_EQ(art->image()->name(), "default_album_art");
}

} // namespace
