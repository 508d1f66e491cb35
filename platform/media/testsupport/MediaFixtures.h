#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace media::test {

// A tone to encode: every channel a sine of its own frequency, so that a test can tell channels apart.
struct ToneRecipe {
    // FFmpeg's muxer name: "wav", "aiff", "caf", "flac", "mp3", "adts", "ipod" (M4A), "mp4", "ac3", "ogg", "3gp".
    std::string container = "wav";
    // FFmpeg's encoder name; empty takes the container's usual one (16-bit PCM for the PCM containers).
    std::string codec;
    int sampleRate = 44100;
    int channels = 2;
    double seconds = 1.0;
    // Per channel; channels beyond the list take 440 Hz times (1 + channel / 2).
    std::vector<double> frequencies;
    double amplitude = 0.5;
    // FFmpeg channel mask (AV_CH_*) of the file's layout; 0 takes FFmpeg's default for the count.
    uint64_t channelMask = 0;
    int bitRate = 0; // 0: the encoder's default, raised for many channels
    // MPEG-4 files only: the AAC stream is declared HE-AAC (explicit SBR signalling, output at twice the tone's
    // rate), as an HE-AAC encoder would, though FFmpeg's own encoder writes plain AAC frames.
    bool signalHeAac = false;
    std::map<std::string, std::string> tags;
    std::vector<uint8_t> artwork; // PNG or JPEG bytes, stored as an attached picture
};

// The sample a tone has at a frame, before encoding.
float toneSample(const ToneRecipe& recipe, int channel, int64_t frame);
double toneFrequency(const ToneRecipe& recipe, int channel);

// Encodes the tone into a file; "" on success, else what failed.
std::string writeTone(const std::string& path, const ToneRecipe& recipe);

// An ID3v2 tag of text frames ({"TIT2", "Title"}, ...): version 3 in ISO-8859-1, version 4 in UTF-8.
std::vector<uint8_t> id3v2Tag(const std::vector<std::pair<std::string, std::string>>& frames, uint8_t version = 3);
// Appends a chunk to a RIFF file and updates its size, as taggers add an "id3 " chunk after the sound.
void appendRiffChunk(const std::string& path, const std::string& name, const std::vector<uint8_t>& body);

// A small valid PNG (2 × 2 pixels) for artwork fixtures.
std::vector<uint8_t> tinyPng();

// The frequency of the strongest sinusoid in the samples, by counting zero crossings of a clean tone.
double estimateFrequency(const float* samples, size_t count, double sampleRate);

} // namespace media::test
