/*
 * Tests the loader against addresses it must refuse and against a local server with good, missing,
 * non-picture and oversized answers. Refusals are checked synchronously, since loadLogo returns
 * false for them. Fetches need the main queue to be pumped, because that is where the completion
 * arrives.
 */
#include "app/statusmenu/OVMiniPlayerArtworkLoader.h"

#include "platform/foundation/FileSystem.h"
#include "platform/net/testsupport/LoopbackServer.h"
#include "platform/net/testsupport/MainQueuePump.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

using Outcome = OVMiniPlayerArtworkLoader::Outcome;

// A real PNG of the given size, as a logo server would send it.
std::string pngBytes(double width, double height) {
    // The process id in the name keeps test processes running at the same time from overwriting
    // each other's file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("orvo-logo-" + std::to_string(::getpid()) + ".png"))
                                 .string();
    EXPECT_TRUE(ui::Image::blank({width, height})->writePNG(path).ok());
    auto bytes = fnd::FileSystem::read(path);
    fnd::FileSystem::remove(path);
    // A failed read gives an empty string, which the caller has to check before serving it as a
    // logo.
    return bytes.ok() ? std::string(bytes.value().begin(), bytes.value().end()) : std::string();
}

// A PNG whose header announces more pixels than anyone should decode.
std::string pngBombHeader() {
    std::string d = "\x89PNG\r\n\x1a\n";
    const unsigned char ihdr[] = {0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0x4e, 0x20, 0, 0, 0x4e, 0x20, 8, 6, 0, 0, 0};
    // The length is passed explicitly because the array contains zero bytes, at which a C-string
    // append would stop.
    d.append(reinterpret_cast<const char*>(ihdr), sizeof ihdr);
    d.append(4, '\0');
    return d;
}

TEST(MiniPlayerArtworkLoaderTest, OnlyWebAddressesWithAHostAreFetched) {
    struct Case {
        const char* address;
        bool fetched;
    };
    const Case cases[] = {
        {"http://radio.example/logo.png", true},
        {"https://radio.example/logo.png?size=2", true},
        {"HTTPS://Radio.Example/logo.png", true},
        {"file:///etc/passwd", false},
        {"ftp://radio.example/logo.png", false},
        {"javascript:alert(1)", false},
        {"data:image/png;base64,AAAA", false},
        {"/var/logos/jazz.png", false},
        {"http:///logo.png", false},
        {"", false},
    };
    OVMiniPlayerArtworkLoader loader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(OVMiniPlayerArtworkLoader::logoURL(c.address).has_value(), c.fetched);
        if (!c.fetched) {
            bool answered = false;
            // A refused address returns false and drops the completion; a caller that waited for
            // an answer would wait forever.
            EXPECT_FALSE(loader.loadLogo(c.address, [&](Outcome, std::shared_ptr<ui::Image>) { answered = true; }));
            EXPECT_FALSE(answered);
        }
    }
}

TEST(MiniPlayerArtworkLoaderTest, AnswersBecomeALogoOnlyWhenTheyAreASmallPicture) {
    net::test::LoopbackServer server;
    // The sides differ, so a decoder that swapped width and height would fail the size checks
    // below.
    const std::string logo = pngBytes(4, 3);
    ASSERT_FALSE(logo.empty());
    server.route("/logo.png", [&](const auto&, auto& exchange) { exchange.respond(200, {}, logo); });
    // The body is the same valid picture as for /logo.png, so only the status can make this case
    // fail.
    server.route("/gone.png", [&](const auto&, auto& exchange) { exchange.respond(404, {}, logo); });
    server.route("/page", [](const auto&, auto& exchange) { exchange.respond(200, {}, "<html>not a logo</html>"); });
    server.route("/bomb.png", [](const auto&, auto& exchange) { exchange.respond(200, {}, pngBombHeader()); });
    // The body is 1024 bytes over the 2 MiB cap (2097152 + 1024 = 2098176). It is no picture
    // either, so the expected outcome, failed and not notAnImage, shows that the cap applies
    // before decoding.
    const std::string oversized(OVMiniPlayerArtworkLoader::kMaxLogoBytes + 1024, 'x');
    server.route("/huge.png", [&](const auto&, auto& exchange) { exchange.respond(200, {}, oversized); });

    struct Case {
        const char* path;
        Outcome outcome;
    };
    const Case cases[] = {
        {"/logo.png", Outcome::image},
        {"/gone.png", Outcome::failed},
        {"/page", Outcome::notAnImage},
        {"/bomb.png", Outcome::notAnImage},
        {"/huge.png", Outcome::failed},
    };
    // Declared after the server, so it is destroyed first and its session is cancelled while the
    // server still exists.
    OVMiniPlayerArtworkLoader loader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::optional<Outcome> outcome;
        std::shared_ptr<ui::Image> image;
        ASSERT_TRUE(loader.loadLogo(server.url(c.path), [&](Outcome o, std::shared_ptr<ui::Image> i) {
            outcome = o;
            image = std::move(i);
        }));
        // The completion is posted to the main queue, which nothing else runs during the test.
        // Waiting here also makes sure that outcome holds a value before it is read.
        ASSERT_TRUE(net::test::MainQueuePump::runUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(*outcome, c.outcome);
        // A picture must come with the image outcome and with no other.
        EXPECT_EQ(image != nullptr, c.outcome == Outcome::image);
        if (image) {
            EXPECT_EQ(image->pixelsWide(), 4);
            EXPECT_EQ(image->pixelsHigh(), 3);
        }
    }
}

} // namespace
