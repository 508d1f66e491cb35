#pragma once

// What came out on the user's sink, read from a raw recording of its monitor: the level of each channel, how much
// of it is one tone, and at what pitch. Headers only, for the end-to-end tests.

#include "app/director/testsupport/ToneOnDesktopServer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace directortest {

struct StereoRecording {
    // The loudest sample, full scale 1.
    double peak = 0;
    // Of the 10 ms blocks that carry sound, the median share of the left channel's power at the asked frequency: 1
    // for that tone itself, low for a tone at another pitch or for noise. The median lets a block that a start or a
    // restart cut into pass.
    double toneShare = 0;
    // Of the blocks that carry sound, the median amplitude of each channel (the peak of a sine of that power).
    double leftLevel = 0;
    double rightLevel = 0;
    // Of the blocks that carry sound, the median pitch of the left channel in Hz, from its zero crossings.
    double frequency = 0;
    // How long the recording is, sound or not.
    double seconds = 0;
};

// The pitch of a block from the first to the last rising zero crossing, each placed between its two samples: exact
// for a clean sine, whatever its frequency against the block's length; 0 when fewer than two periods start in it.
inline double crossingFrequency(const double* block, size_t count, double sampleRate) {
    double first = -1;
    double last = -1;
    size_t periods = 0;
    for (size_t i = 1; i < count; ++i) {
        if (block[i - 1] < 0 && block[i] >= 0) {
            const double at = double(i - 1) + block[i - 1] / (block[i - 1] - block[i]);
            if (first < 0) {
                first = at;
            } else {
                ++periods;
            }
            last = at;
        }
    }
    return periods < 2 ? 0.0 : double(periods) * sampleRate / (last - first);
}

// The bytes of a raw 16-bit stereo recording at 48 kHz, measured against a tone of `frequency`. Blocks whose level
// (RMS) stays at or below `soundFloor` carry no sound; a test that turns the sound far down lowers it towards the
// recording's own floor (one 16-bit step is 3e-5).
inline StereoRecording analyseStereoBytes(const std::string& bytes, double frequency, double soundFloor = 0.001) {
    const size_t frames = bytes.size() / 4;
    StereoRecording result;
    result.seconds = double(frames) / kRecordingRate;
    std::vector<double> left(frames);
    std::vector<double> right(frames);
    for (size_t i = 0; i < frames; ++i) {
        int16_t l = 0;
        int16_t r = 0;
        std::memcpy(&l, &bytes[i * 4], 2);
        std::memcpy(&r, &bytes[i * 4 + 2], 2);
        left[i] = l / 32768.0;
        right[i] = r / 32768.0;
        result.peak = std::max({result.peak, std::abs(left[i]), std::abs(right[i])});
    }
    std::vector<double> shares;
    std::vector<double> pitches;
    std::vector<double> leftLevels;
    std::vector<double> rightLevels;
    for (size_t start = 0; start + kBlockFrames <= frames; start += kBlockFrames) {
        double power = 0;
        double rightPower = 0;
        for (size_t i = start; i < start + kBlockFrames; ++i) {
            power += left[i] * left[i];
            rightPower += right[i] * right[i];
        }
        const double leftRms = std::sqrt(power / kBlockFrames);
        const double rightRms = std::sqrt(rightPower / kBlockFrames);
        if (leftRms > soundFloor) {
            shares.push_back(toneShareOf(&left[start], kBlockFrames, frequency, kRecordingRate));
            pitches.push_back(crossingFrequency(&left[start], kBlockFrames, kRecordingRate));
        }
        if (leftRms > soundFloor || rightRms > soundFloor) {
            leftLevels.push_back(leftRms * std::sqrt(2.0));
            rightLevels.push_back(rightRms * std::sqrt(2.0));
        }
    }
    result.toneShare = median(std::move(shares));
    result.frequency = median(std::move(pitches));
    result.leftLevel = median(std::move(leftLevels));
    result.rightLevel = median(std::move(rightLevels));
    return result;
}

// A raw 16-bit stereo recording at 48 kHz, measured against a tone of `frequency`.
inline StereoRecording analyseStereo(const std::string& path, double frequency) {
    return analyseStereoBytes(readText(path), frequency);
}

// The last `seconds` of a raw 16-bit stereo recording at 48 kHz that is still being written, measured against a tone
// of `frequency`: what comes out now.
inline StereoRecording analyseStereoTail(const std::string& path, double seconds, double frequency) {
    const std::string bytes = readText(path);
    const size_t frames = bytes.size() / 4;
    const size_t tail = std::min(frames, size_t(seconds * kRecordingRate));
    return analyseStereoBytes(bytes.substr((frames - tail) * 4, tail * 4), frequency);
}

// Half a decibel either side of a level covers a 16-bit recording.
inline double halfDecibelOf(double level) {
    return level * (std::pow(10.0, 0.5 / 20) - 1);
}

} // namespace directortest
