// Damaged and hostile files reach every decoder entry point: mutated fixtures (flipped bytes, truncations, smashed
// header fields, inserted garbage) must neither crash nor hang nor make a parser hand out more packets than the
// bytes could hold. Bounded so that it runs in CI in seconds; the fuzz program in fuzz/ runs the same driver for as
// long as one likes.

#include "platform/media/testsupport/MediaDriver.h"
#include "platform/media/testsupport/TemporaryMediaFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

namespace media {
namespace {

using test::TemporaryMediaFolder;
using test::ToneRecipe;

std::vector<uint8_t> mutate(std::vector<uint8_t> bytes, std::mt19937& random) {
    std::uniform_int_distribution<int> kind(0, 4);
    const auto pick = [&](size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(random) : 0; };
    for (int round = 0; round < 1 + static_cast<int>(random() % 4); ++round) {
        switch (kind(random)) {
        case 0: // flip bytes
            for (int i = 0; i < 16 && !bytes.empty(); ++i) {
                bytes[pick(bytes.size())] ^= static_cast<uint8_t>(1u << (random() % 8));
            }
            break;
        case 1: // truncate
            bytes.resize(pick(bytes.size() + 1));
            break;
        case 2: { // smash a field near the start (headers, sizes, counts) with extreme values
            const size_t at = pick(std::min<size_t>(bytes.size(), 512));
            const uint8_t value = random() % 2 ? 0xFF : 0x00;
            for (size_t i = at; i < std::min(bytes.size(), at + 4); ++i) {
                bytes[i] = value;
            }
            break;
        }
        case 3: { // insert garbage
            std::vector<uint8_t> garbage(1 + pick(300));
            for (auto& b : garbage) {
                b = static_cast<uint8_t>(random());
            }
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(pick(bytes.size() + 1)), garbage.begin(),
                         garbage.end());
            break;
        }
        default: // duplicate a stretch
            if (bytes.size() > 64) {
                const size_t from = pick(bytes.size() - 32);
                std::vector<uint8_t> copy(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                          bytes.begin() + static_cast<std::ptrdiff_t>(from + 32));
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(pick(bytes.size())), copy.begin(), copy.end());
            }
            break;
        }
    }
    return bytes;
}

TEST(DecoderFuzz, MutatedFixturesNeverCrashHangOrOverflow) {
    TemporaryMediaFolder folder;
    struct Fixture {
        const char* name;
        const char* container;
    };
    const Fixture fixtures[] = {{"mp3", "mp3"}, {"aac", "adts"},  {"ac3", "ac3"}, {"m4a", "ipod"},
                                {"wav", "wav"}, {"flac", "flac"}, {"caf", "caf"}, {"aiff", "aiff"}};
    std::mt19937 random(20261213);
    for (const Fixture& f : fixtures) {
        ToneRecipe recipe;
        recipe.container = f.container;
        recipe.seconds = 0.3;
        recipe.tags = {{"title", "Fuzz"}};
        if (std::string(f.container) == "mp3" || std::string(f.container) == "flac") {
            recipe.artwork = test::tinyPng();
        }
        const std::string original = folder.tone(std::string("seed.") + f.name, recipe);
        std::ifstream in(original, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        const std::string scratch = folder.path(std::string("mutant.") + f.name);
        for (int i = 0; i < 30; ++i) {
            const auto mutant = mutate(bytes, random);
            const size_t packets = test::driveAllDecoders(mutant.data(), mutant.size(), scratch, random());
            // Every packet holds at least a few bytes of its own; three passes of the parser ran.
            EXPECT_LE(packets, 3 * (mutant.size() / 4 + 1)) << f.name << " mutant " << i;
        }
    }
    // Library exports: property lists with hostile shapes.
    const std::string xml =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Tracks</key><dict><key>1</key><dict>"
        "<key>Persistent ID</key><string>00000000000000A1</string><key>Location</key>"
        "<string>file:///../../etc/passwd</string><key>Track ID</key><integer>1</integer></dict></dict>"
        "<key>Playlists</key><array><dict><key>Playlist Persistent ID</key><string>10</string>"
        "<key>Playlist Items</key><array><dict><key>Track ID</key><integer>1</integer></dict></array></dict>"
        "</array></dict></plist>";
    const std::vector<uint8_t> plist(xml.begin(), xml.end());
    for (int i = 0; i < 40; ++i) {
        const auto mutant = mutate(plist, random);
        test::driveAllDecoders(mutant.data(), mutant.size(), folder.path("Library.xml"), random());
    }
}

TEST(DecoderFuzz, RandomBytesInRandomChunksFindNoFrames) {
    TemporaryMediaFolder folder;
    std::mt19937 random(7);
    std::vector<uint8_t> noise(64 * 1024);
    for (auto& b : noise) {
        b = static_cast<uint8_t>(random());
    }
    const size_t packets = test::driveAllDecoders(noise.data(), noise.size(), folder.path("noise.bin"), 3);
    // A frame must be followed by another of the same stream before it counts, which noise rarely manages.
    EXPECT_LT(packets, 16u);
}

} // namespace
} // namespace media
