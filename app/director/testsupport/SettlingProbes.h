#pragma once

// Short tones played into the desktop's default output while the user's sink's monitor is recorded, repeated until
// what comes out settles where a test expects it. On a loaded machine the first playthrough may need a capture
// restart or two before it carries sound, and a change of the effects reaches the sound a moment after the click;
// a wrong result never settles, so each wait is bounded. Headers only, for the end-to-end tests.

#include "app/director/testsupport/MonitorRecording.h"
#include "app/director/testsupport/ToneOnDesktopServer.h"

#include <cmath>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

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
    const std::string recorded = server.homeDirectory() + "/" + name + ".raw";
    // A recorder that asks for no latency gets its frames in fragments of up to two seconds (PipeWire's default),
    // and one ended after a short probe would have none.
    const pid_t recorder = server.spawn({"parec", "-d", std::string(DesktopTestServer::kOutputSink) + ".monitor",
                                         "--raw", "--format=s16le", "--rate=48000", "--channels=2",
                                         "--latency-msec=10"},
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

} // namespace directortest
