// Writes the media fuzz programs' seeds: one short tone in each container family the decoders read, made by the
// tests' own encoders, plus an RF64 file rewritten from the WAVE one. Short and mono, so each seed stays within a few
// kilobytes and a mutation lands in a header as often as in the sound.
//
// Usage: MediaSeeds <fuzz/seeds folder>   (writes Media/, MediaHeaders/ and MediaStream/ in it)

#include "platform/media/testsupport/MediaFixtures.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void putLittle(Bytes& out, uint64_t value, int size) {
    for (int i = 0; i < size; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

uint32_t little32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

// The RF64 form of a RIFF WAVE file: the 32-bit sizes read 0xFFFFFFFF and the true ones stand in a ds64 chunk.
Bytes toRf64(const Bytes& wave) {
    Bytes out = {'R', 'F', '6', '4', 0xff, 0xff, 0xff, 0xff, 'W', 'A', 'V', 'E', 'd', 's', '6', '4'};
    putLittle(out, 28, 4);
    uint64_t dataSize = 0;
    Bytes chunks;
    for (size_t at = 12; at + 8 <= wave.size();) {
        const uint32_t size = little32(wave, at + 4);
        const size_t next = std::min(wave.size(), at + 8 + size + (size & 1));
        const bool data = std::equal(wave.begin() + static_cast<std::ptrdiff_t>(at),
                                     wave.begin() + static_cast<std::ptrdiff_t>(at + 4), "data");
        chunks.insert(chunks.end(), wave.begin() + static_cast<std::ptrdiff_t>(at),
                      wave.begin() + static_cast<std::ptrdiff_t>(at + 4));
        if (data) {
            dataSize = size;
            putLittle(chunks, 0xffffffff, 4);
        } else {
            putLittle(chunks, size, 4);
        }
        chunks.insert(chunks.end(), wave.begin() + static_cast<std::ptrdiff_t>(at + 8),
                      wave.begin() + static_cast<std::ptrdiff_t>(next));
        at = next;
    }
    putLittle(out, 4 + 8 + 28 + chunks.size(), 8); // RIFF size
    putLittle(out, dataSize, 8);
    putLittle(out, dataSize / 2, 8); // 16-bit mono: one sample per two bytes
    putLittle(out, 0, 4);
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <fuzz/seeds folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path seeds = argv[1];
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "orvo-media-fuzz-seeds";
    std::filesystem::create_directories(scratch);
    for (const char* folder : {"Media", "MediaHeaders", "MediaStream"}) {
        std::filesystem::create_directories(seeds / folder);
    }
    struct Seed {
        const char* name;
        const char* container;
        const char* codec;
    };
    const Seed kSeeds[] = {
        {"tone.wav", "wav", ""}, {"tone.aiff", "aiff", ""},
        {"tone.caf", "caf", ""}, {"tone.flac", "flac", ""},
        {"tone.mp3", "mp3", ""}, {"tone.aac", "adts", ""},
        {"tone.ac3", "ac3", ""}, {"tone.m4a", "ipod", ""},
        {"tone.ogg", "ogg", ""}, {"tone-opus.ogg", "ogg", "libopus"},
    };
    int failed = 0;
    for (const Seed& seed : kSeeds) {
        media::test::ToneRecipe recipe;
        recipe.container = seed.container;
        recipe.codec = seed.codec;
        // Opus and AC-3 take only their own rates.
        const bool fixedRate = seed.codec == std::string("libopus") || seed.container == std::string("ac3");
        recipe.sampleRate = fixedRate ? 48000 : 22050;
        recipe.channels = 1;
        recipe.seconds = 0.1;
        recipe.tags = {{"title", "Seed"}};
        const std::filesystem::path made = scratch / seed.name;
        const std::string error = media::test::writeTone(made, recipe);
        if (!error.empty()) {
            std::fprintf(stderr, "%s: %s\n", seed.name, error.c_str());
            ++failed;
            continue;
        }
        Bytes bytes = readAll(made);
        std::vector<std::pair<std::string, Bytes>> outputs = {{seed.name, bytes}};
        if (seed.container == std::string("wav")) {
            outputs.emplace_back("tone-rf64.wav", toRf64(bytes));
        }
        for (const auto& [name, file] : outputs) {
            writeAll(seeds / "Media" / name, file);
            writeAll(seeds / "MediaHeaders" / name, file);
            // The stream program's first byte picks the type hint and chunking: 0 leaves the type to the bytes.
            Bytes stream = {0};
            stream.insert(stream.end(), file.begin(), file.end());
            writeAll(seeds / "MediaStream" / name, stream);
        }
    }
    std::filesystem::remove_all(scratch);
    return failed == 0 ? 0 : 1;
}
