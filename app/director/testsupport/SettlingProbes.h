#pragma once

// Short tones played into the desktop's default output while the user's sink's monitor is recorded, repeated until
// what comes out settles where a test expects it. On a loaded machine the first playthrough may need a capture
// restart or two before it carries sound, and a change of the effects reaches the sound a moment after the click;
// a wrong result never settles, so each wait is bounded. Headers only, for the end-to-end tests.

#include "app/director/testsupport/MonitorRecording.h"
#include "app/director/testsupport/ToneOnDesktopServer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/types.h>

namespace directortest {

// Whether the server has a sink of that name.
inline bool hasSink(DesktopTestServer& server, const std::string& name) {
    std::istringstream lines(server.pactl({"list", "short", "sinks"}));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string index;
        std::string sink;
        fields >> index >> sink;
        if (sink == name) {
            return true;
        }
    }
    return false;
}

// A client plays the tone into the default output; what reaches the user's sink is recorded from its monitor and
// measured against `heardAt` (the played tone's own frequency unless an effect moves it). Nothing when a tool could
// not be started or the client could not play.
inline std::optional<StereoRecording> probeTone(DesktopTestServer& server, const std::string& name, double seconds,
                                                double heardAt = kToneFrequency) {
    const std::string tone = server.homeDirectory() + "/" + name + ".wav";
    if (!DesktopTestServer::writeSineWav(tone, kToneFrequency, kToneAmplitude, seconds)) {
        return std::nullopt;
    }
    // The server's tools append to their output file: a probe that left the last one's recording in place would
    // measure that probe's sound too, and one whose recorder got nothing would pass for what came out before.
    const std::string recorded = server.homeDirectory() + "/" + name + ".raw";
    std::filesystem::remove(recorded);
    // A recorder that asks for no latency gets its frames in fragments of up to two seconds (PipeWire's default),
    // and one ended after a short probe would have none.
    const pid_t recorder =
        server.spawn({"parec", "-d", std::string(DesktopTestServer::kOutputSink) + ".monitor", "--raw",
                      "--format=s16le", "--rate=48000", "--channels=2", "--latency-msec=10"},
                     recorded);
    const pid_t player = server.spawn({"paplay", tone});
    const bool played = recorder > 0 && player > 0 && server.wait(player, 60) == 0;
    if (recorder > 0) {
        server.end(recorder);
    }
    if (!played) {
        return std::nullopt;
    }
    return analyseStereo(recorded, heardAt);
}

// Half-second probes until one comes out as the tone and `settled` accepts it; bounded by `seconds` (the bound for
// the program and the server when 0). The last probe measured is left in `last` when given, for a failure's
// message.
inline bool probesSettle(DesktopTestServer& server, const std::function<bool(const StereoRecording&)>& settled,
                         double heardAt = kToneFrequency, StereoRecording* last = nullptr, double seconds = 0) {
    const auto probe = [&] {
        const std::optional<StereoRecording> heard = probeTone(server, "probe", 0.5, heardAt);
        if (heard && last) {
            *last = *heard;
        }
        return heard && heard->peak > 0.01 && heard->toneShare > 0.8 && settled(*heard);
    };
    return seconds > 0 ? fnd::test::eventually(probe, seconds) : eventually(probe);
}

// Probes until one comes out as the tone at its pitch and, when `level` is given, at that level on both channels
// within `tolerance`.
inline bool probesSettleAt(DesktopTestServer& server, double level = 0, double tolerance = 0) {
    return probesSettle(server, [&](const StereoRecording& heard) {
        return level == 0 ||
               (std::abs(heard.leftLevel - level) <= tolerance && std::abs(heard.rightLevel - level) <= tolerance);
    });
}

// Where each application's stream plays, one "application -> sink" line each, for a failure's message.
inline std::string streamsOnSinks(DesktopTestServer& server) {
    std::map<std::string, std::string> sinks;
    std::istringstream listed(server.pactl({"list", "short", "sinks"}));
    for (std::string line; std::getline(listed, line);) {
        std::istringstream fields(line);
        std::string index;
        std::string name;
        fields >> index >> name;
        sinks[index] = name;
    }
    std::string text;
    std::string application;
    std::istringstream inputs(server.pactl({"list", "sink-inputs"}));
    for (std::string line; std::getline(inputs, line);) {
        const size_t sink = line.find("Sink: ");
        const size_t name = line.find("application.name = ");
        if (sink != std::string::npos && line.find("Sink: ") == line.find_first_not_of(" \t")) {
            text += sinks[line.substr(sink + 6)] + " <- ";
        } else if (name != std::string::npos) {
            text += line.substr(name + 19) + "\n";
        }
    }
    return text;
}

// The server's volume curve: a sink's or stream's volume v (the fraction of 100 % that pactl shows) scales the
// sound by v cubed, as both servers' software volume does.
inline double serverVolumeFactor(double fraction) {
    return fraction * fraction * fraction;
}

// The user's volume keys and mute: they act on the default output, whichever sink that is.
inline void setDefaultOutputVolume(DesktopTestServer& server, int percent, bool muted = false) {
    server.pactl({"set-sink-volume", "@DEFAULT_SINK@", std::to_string(percent) + "%"});
    server.pactl({"set-sink-mute", "@DEFAULT_SINK@", muted ? "1" : "0"});
}

struct SinkVolume {
    // The loudest channel's volume as the fraction of 100 % that pactl shows.
    double fraction = 0;
    bool muted = false;
};

// A sink's volume and mute; none when the server does not name the sink.
inline std::optional<SinkVolume> sinkVolume(DesktopTestServer& server, const std::string& sink) {
    // "Volume: front-left: 32768 /  50% / -18.06 dB,   front-right: ...": the raw values, out of 65536, are exact
    // where the percentages are rounded.
    std::istringstream volume(server.pactl({"get-sink-volume", sink}));
    std::optional<double> loudest;
    for (std::string word, previous; volume >> word; previous = word) {
        if (previous.size() > 1 && previous.back() == ':' && previous != "Volume:" &&
            word.find_first_not_of("0123456789") == std::string::npos) {
            loudest = std::max(loudest.value_or(0.0), std::stod(word) / 65536.0);
        }
    }
    const std::string mute = server.pactl({"get-sink-mute", sink});
    if (!loudest || mute.find("Mute:") == std::string::npos) {
        return std::nullopt;
    }
    return SinkVolume{*loudest, mute.find("yes") != std::string::npos};
}

// Whether the server lists a recording stream of that process.
inline bool isRecording(DesktopTestServer& server, pid_t process) {
    const std::string listed = server.pactl({"list", "source-outputs"});
    return listed.find("application.process.id = \"" + std::to_string(process) + "\"") != std::string::npos;
}

// Starts recording the monitor of `sink` into `recorded` (a new file) and waits until the server lists the
// recorder, so that a sound played next cannot be over before it hears it (a tone straight into a sink can be);
// the recorder's pid, or -1.
inline pid_t startRecording(DesktopTestServer& server, const std::string& sink, const std::string& recorded) {
    std::filesystem::remove(recorded);
    // A recorder that asks for no latency gets its frames in fragments of up to two seconds (PipeWire's default).
    const pid_t recorder = server.spawn({"parec", "-d", sink + ".monitor", "--raw", "--format=s16le", "--rate=48000",
                                         "--channels=2", "--latency-msec=10"},
                                        recorded);
    if (recorder > 0 && !eventually([&] { return isRecording(server, recorder); })) {
        server.end(recorder);
        return -1;
    }
    return recorder;
}

// Half-second probes, each recorded on the monitor of `sink` from before it starts, until the tone comes out at
// `level` within `decibels` on both channels however far a volume took it down, or, with `level` 0, until nothing
// comes out (no sample above a 16-bit recording's noise in a whole probe). Bounded by `seconds` (the bound for the
// program and the server when 0); the last probe measured is left in `last` when given, for a failure's message.
inline bool probesSettleNear(DesktopTestServer& server, double level, double decibels, StereoRecording* last = nullptr,
                             double seconds = 0, const std::string& sink = DesktopTestServer::kOutputSink) {
    // Three 16-bit steps: a muted sound and a lost one are both digital silence on a null sink's monitor.
    constexpr double kSilence = 1e-4;
    constexpr double kProbeSeconds = 0.5;
    const double low = level * std::pow(10.0, -decibels / 20);
    const double high = level * std::pow(10.0, decibels / 20);
    const std::string tone = server.homeDirectory() + "/near.wav";
    const std::string recorded = server.homeDirectory() + "/near.raw";
    const auto probe = [&] {
        if (!std::filesystem::exists(tone) &&
            !DesktopTestServer::writeSineWav(tone, kToneFrequency, kToneAmplitude, kProbeSeconds)) {
            return false;
        }
        const pid_t recorder = startRecording(server, sink, recorded);
        if (recorder <= 0) {
            return false;
        }
        const pid_t player = server.spawn({"paplay", tone});
        const bool played = player > 0 && server.wait(player, 60) == 0;
        server.end(recorder);
        if (!played) {
            return false;
        }
        const StereoRecording heard =
            analyseStereoBytes(readText(recorded), kToneFrequency, level == 0 ? kSilence : std::min(kSilence, low / 2));
        if (last) {
            *last = heard;
        }
        // A recorder that got nothing would pass for silence.
        if (heard.seconds < kProbeSeconds) {
            return false;
        }
        if (level == 0) {
            return heard.peak < kSilence;
        }
        return heard.toneShare > 0.8 && heard.leftLevel >= low && heard.leftLevel <= high && heard.rightLevel >= low &&
               heard.rightLevel <= high;
    };
    return seconds > 0 ? fnd::test::eventually(probe, seconds) : eventually(probe);
}

// A level in decibels against full scale, for a failure's message.
inline double decibelsOf(double level) {
    return 20 * std::log10(std::max(level, 1e-9));
}

} // namespace directortest
