/*
 * Checks the logo cache first with a fetcher whose answers the test releases by hand, then with
 * the real artwork loader against a local server. Holding the answers keeps fetches in flight for
 * as long as needed, which makes the limit, the sharing of one fetch and the eviction order
 * observable without timing. The last test has to pump the main queue, because its answers arrive
 * there later.
 */
#include "app/browser/OVRadioLogoCache.h"

#include "platform/foundation/FileSystem.h"
#include "platform/net/testsupport/LoopbackServer.h"
#include "platform/net/testsupport/MainQueuePump.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A fetcher that answers only when told, so the test decides what is in flight.
struct HeldFetcher {
    // Addresses in the order they were fetched, repeats included, so its size counts the fetches.
    std::vector<std::string> asked;
    std::map<std::string, std::vector<OVRadioLogoCache::Completion>> held;

    // The function captures this object by pointer, so the tests declare it before the cache that
    // uses it.
    OVRadioLogoCache::Fetcher fetcher() {
        return [this](const std::string& address, OVRadioLogoCache::Completion completion) {
            asked.push_back(address);
            held[address].push_back(std::move(completion));
            return true;
        };
    }
    void answer(const std::string& address, std::shared_ptr<ui::Image> image) {
        // Moved out and erased before the completions run, because an answer frees a slot and the
        // cache may then call the fetcher and add to held. In the first test, answering address 0
        // starts address 4.
        auto completions = std::move(held[address]);
        held.erase(address);
        for (auto& completion : completions) {
            completion(image);
        }
    }
};

std::string address(int n) {
    return "https://logos.example/" + std::to_string(n) + ".png";
}

TEST(RadioLogoCacheTest, AThousandRowsScrolledAskEachAddressOnceAndFourAtATime) {
    HeldFetcher fake;
    OVRadioLogoCache cache(fake.fetcher());
    std::map<std::string, int> answers;
    // Ten stations' logos, shown by 1,000 rows as a list scrolls by.
    for (int row = 0; row < 1000; ++row) {
        const std::string logo = address(row % 10);
        cache.load(logo, [&answers, logo](std::shared_ptr<ui::Image> image) { answers[logo] += image ? 1 : 0; });
        EXPECT_LE(cache.fetchesInFlight(), OVRadioLogoCache::kMaximumFetches);
    }
    // Addresses 0 to 3 took the four slots; the other six are queued, and the remaining rows
    // merely joined the waiting callers.
    EXPECT_EQ(fake.asked.size(), OVRadioLogoCache::kMaximumFetches);

    auto picture = ui::Image::blank({4, 4});
    // Each answer lets a queued address into held, so the loop ends once all ten are answered.
    // Each address was asked for by 100 of the 1,000 rows.
    while (!fake.held.empty()) {
        fake.answer(fake.held.begin()->first, picture);
        EXPECT_LE(cache.fetchesInFlight(), OVRadioLogoCache::kMaximumFetches);
    }
    EXPECT_EQ(fake.asked.size(), 10u);
    for (int n = 0; n < 10; ++n) {
        EXPECT_EQ(answers[address(n)], 100) << address(n);
    }

    // Kept: asked again, answered at once without a fetch.
    bool answered = false;
    cache.load(address(3), [&](std::shared_ptr<ui::Image> image) { answered = image == picture; });
    EXPECT_TRUE(answered);
    EXPECT_EQ(cache.fetchCount(), 10u);
}

TEST(RadioLogoCacheTest, FailuresAreNotKeptAndTheOldestPicturesMakeRoom) {
    HeldFetcher fake;
    OVRadioLogoCache cache(fake.fetcher());
    cache.load(address(0), [](std::shared_ptr<ui::Image>) {});
    fake.answer(address(0), nullptr);
    cache.load(address(0), [](std::shared_ptr<ui::Image>) {});
    // The failed answer left nothing behind, so the second ask fetched again.
    EXPECT_EQ(fake.asked.size(), 2u);
    fake.answer(address(0), nullptr);

    auto picture = ui::Image::blank({2, 2});
    // Stores 301 pictures, one over the limit, so address 1 is dropped when the last arrives.
    for (int n = 1; n <= static_cast<int>(OVRadioLogoCache::kMaximumImages) + 1; ++n) {
        cache.load(address(n), [](std::shared_ptr<ui::Image>) {});
        fake.answer(address(n), picture);
    }
    EXPECT_EQ(cache.cachedImageCount(), OVRadioLogoCache::kMaximumImages);
    const size_t before = fake.asked.size();
    // Left unanswered, so it is not stored and pushes nothing out before the next check, which
    // finds address 301 still kept.
    cache.load(address(1), [](std::shared_ptr<ui::Image>) {});
    EXPECT_EQ(fake.asked.size(), before + 1) << "the oldest picture went first";
    cache.load(address(OVRadioLogoCache::kMaximumImages + 1), [](std::shared_ptr<ui::Image>) {});
    EXPECT_EQ(fake.asked.size(), before + 1);
}

// Goes through a temporary file to get real encoded bytes. The process id in the name keeps test
// processes running side by side from sharing it, and a failed read gives an empty string.
std::string pngBytes(double width, double height) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("orvo-radio-logo-" + std::to_string(::getpid()) + ".png")).string();
    EXPECT_TRUE(ui::Image::blank({width, height})->writePNG(path).ok());
    auto bytes = fnd::FileSystem::read(path);
    fnd::FileSystem::remove(path);
    return bytes.ok() ? std::string(bytes.value().begin(), bytes.value().end()) : std::string();
}

// Through the real loader: only a small picture from an http(s) address becomes a logo, and every ask is answered.
TEST(RadioLogoCacheTest, OnlyASmallPictureFromTheWebBecomesALogo) {
    net::test::LoopbackServer server;
    const std::string logo = pngBytes(4, 3);
    // 2,098,176 bytes, 1 KiB above 2 MiB, so it exceeds the loader's size cap; its content is not
    // a picture either.
    const std::string oversized(2 * 1024 * 1024 + 1024, 'x');
    server.route("/logo.png", [&](const auto&, auto& exchange) { exchange.respond(200, {}, logo); });
    server.route("/huge.png", [&](const auto&, auto& exchange) { exchange.respond(200, {}, oversized); });

    struct Case {
        std::string address;
        bool image;
    };
    const Case cases[] = {
        {server.url("/logo.png"), true},
        {server.url("/huge.png"), false},
        {"file:///etc/passwd", false},
        {"ftp://example.com/logo.png", false},
        {"", false},
    };
    OVRadioLogoCache cache;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        int answers = 0;
        std::shared_ptr<ui::Image> image;
        cache.load(c.address, [&](std::shared_ptr<ui::Image> i) {
            ++answers;
            image = std::move(i);
        });
        // Refused addresses are also answered through the main queue, so each case needs the pump,
        // even those that send nothing.
        ASSERT_TRUE(net::test::MainQueuePump::runUntil([&] { return answers > 0; }));
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(image != nullptr, c.image);
    }
    // The two are /logo.png and /huge.png.
    EXPECT_EQ(server.requests().size(), 2u) << "refused addresses send nothing";
}

} // namespace
