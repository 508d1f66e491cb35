// The phone as a remote, as the computer serves it on loopback: a request's round trip from the test phone through
// both sessions, the request decoder and a notice built for the answer (budget: p99 under 2 ms); a 10 MB file from
// the phone into the computer's documents folder (budget: under 0.25 s); one request decoded and dispatched
// (budget: under 20 µs); the full engine state a phone gets at connection, built and encoded (budget: under 2 ms).
// Reports p50 and p99 in µs for the round trip, MB/s for the file and the engine state's size.
#include "app/effects/OVMacPacketGenerator.h"
#include "app/effects/testsupport/ActionsTestHome.h"
#include "app/remote/OVMacPacketInterpreter.h"
#include "app/remote/OVMacPacketInterpreterDelegate.h"
#include "app/remote/OVRemoteActionHandler.h"
#include "app/remote/OVRemoteServices.h"
#include "frameworks/nearbykit/LTDeviceSession.h"
#include "frameworks/nearbykit/LTDeviceSessionDelegate.h"
#include "frameworks/nearbykit/testsupport/LTNearbyWorld.h"
#include "frameworks/nearbykit/testsupport/LTTestComputer.h"
#include "frameworks/nearbykit/testsupport/LTTestPhone.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testsupport/Eventually.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using G = OVMacPacketGenerator;

constexpr const char* kPhoneName = "Bench-Phone";

// Answers the computer-volume request with the notice the phone would get for it.
class NoticeAnswer : public OVMacPacketInterpreterDelegate {
public:
    explicit NoticeAnswer(LTDeviceSession& session) : session_(session) {}
    void changeMacVolumeTo(float volume) override {
        if (auto packet = G::packetForNotifyingMacVolumeChange(volume)) {
            session_.sendPacket(*packet);
        }
    }

private:
    LTDeviceSession& session_;
};

// The computer's side of a connection: every packet goes to the request decoder, as the remote service does.
class ComputerSide : public LTDeviceSessionDelegate {
public:
    explicit ComputerSide(std::shared_ptr<OVMacPacketInterpreterDelegate> answer) : answer_(std::move(answer)) {
        interpreter_.setDelegate(answer_);
    }
    void didReceivePacket(const LTPacket& packet) override { interpreter_.interpretPacket(packet); }
    // Receiver thread.
    void didFinishedDownloadingFileAtPath(const std::string& path) override {
        std::filesystem::remove(path);
        ++files;
        fnd::RunLoop::main().stop();
    }
    std::atomic<uint64_t> files{0};

private:
    std::shared_ptr<OVMacPacketInterpreterDelegate> answer_;
    OVMacPacketInterpreter interpreter_;
};

// The phone's side: counts what arrives and ends the wait for it.
class PhoneSide : public LTDeviceSessionDelegate {
public:
    void didReceivePacket(const LTPacket&) override {
        ++packets;
        fnd::RunLoop::main().stop();
    }
    uint64_t packets = 0;
};

// The test phone paired with the advertising side as the program sets it up, on the fake discovery back end and
// real loopback connections.
class PairedPhone {
public:
    PairedPhone() {
        computer_ = LTTestComputer::make();
        phone_ = LTTestPhone::make(kPhoneName, "bench.remote.phone");
        ok_ = computer_->start() && phone_->invite(computer_->publishedPeerID()) &&
              fnd::test::eventually([&] { return computer_->events().contains(std::string("invite ") + kPhoneName); },
                                    20);
        if (ok_) {
            computer_->accept();
            ok_ = fnd::test::eventually([&] { return phone_->isConnected() && computer_->session().isConnected(); },
                                        20);
        }
        computerSide_ = std::make_shared<ComputerSide>(std::make_shared<NoticeAnswer>(computer_->session()));
        computer_->session().setDelegate(computerSide_);
        phone_->session().setDelegate(phoneSide_);
    }
    ~PairedPhone() {
        phone_->session().disconnect();
        computer_->stop();
    }

    bool ok() const { return ok_; }
    LTNearbyWorld& world() { return world_; }
    LTTestPhone& phone() { return *phone_; }
    LTTestComputer& computer() { return *computer_; }
    ComputerSide& computerSide() { return *computerSide_; }
    PhoneSide& phoneSide() { return *phoneSide_; }

    // Runs the main run loop (where both sessions report) until `done` holds; each arrival stops the run, and the
    // clock stands still, so a run waits without spinning.
    template <typename Done> static void runUntil(Done done) {
        while (!done()) {
            fnd::RunLoop::main().runUntil(std::numeric_limits<double>::infinity());
        }
    }

private:
    LTNearbyWorld world_;
    std::shared_ptr<LTTestComputer> computer_;
    std::shared_ptr<LTTestPhone> phone_;
    std::shared_ptr<ComputerSide> computerSide_;
    std::shared_ptr<PhoneSide> phoneSide_ = std::make_shared<PhoneSide>();
    bool ok_ = false;
};

void BM_RequestRoundTrip(benchmark::State& state) {
    PairedPhone paired;
    if (!paired.ok()) {
        state.SkipWithError("the test phone did not connect");
        return;
    }
    const std::string request = R"({"RemoteRequestType": 25, "CurrentMacVolume": 0.5})";
    std::vector<double> micros;
    uint64_t answered = paired.phoneSide().packets;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        paired.phone().send(G::kRequestType, request);
        ++answered;
        PairedPhone::runUntil([&] { return paired.phoneSide().packets >= answered; });
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}
BENCHMARK(BM_RequestRoundTrip)->Iterations(2000)->UseRealTime();

void BM_TenMegabyteFileFromThePhone(benchmark::State& state) {
    PairedPhone paired;
    if (!paired.ok()) {
        state.SkipWithError("the test phone did not connect");
        return;
    }
    paired.computer().session().setDocumentsFolder(paired.world().folder("Documents"));
    const std::string source = paired.world().folder("outgoing") + "/mix.wav";
    fnd::FileSystem::writeAtomically(source, fnd::Data(size_t{10} << 20, 0x3c));
    uint64_t sent = 0;
    for (auto _ : state) {
        paired.phone().session().sendFileAtPath(source);
        ++sent;
        PairedPhone::runUntil([&] { return paired.computerSide().files.load() >= sent; });
    }
    state.counters["MB_per_s"] = benchmark::Counter(double(sent) * 10.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TenMegabyteFileFromThePhone)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// Counts the calls, so nothing but decoding and dispatch is measured.
class CountingDelegate : public OVMacPacketInterpreterDelegate {
public:
    void changeAudioEffectValueTo(float, const std::string&, const std::string&) override { ++calls; }
    uint64_t calls = 0;
};

void BM_RequestDecodedAndDispatched(benchmark::State& state) {
    auto delegate = std::make_shared<CountingDelegate>();
    OVMacPacketInterpreter interpreter;
    interpreter.setDelegate(delegate);
    // The largest request the phone sends often: an equalizer band while it is dragged.
    const std::string json = R"({
  "AudioEffectIdentifier" : "BandAdjustment",
  "AudioEffectParamValue" : -3.25,
  "AudioEffectParameterId" : "12",
  "RemoteRequestType" : 35
})";
    const LTPacket packet{G::kRequestType, fnd::Data(json.begin(), json.end())};
    for (auto _ : state) {
        interpreter.interpretPacket(packet);
    }
    if (delegate->calls != static_cast<uint64_t>(state.iterations())) {
        state.SkipWithError("a request was not dispatched");
    }
}
BENCHMARK(BM_RequestDecodedAndDispatched)->Unit(benchmark::kMicrosecond);

void BM_EngineStateBuiltAndEncoded(benchmark::State& state) {
    // The effects, equalizer, presets and booster as the actions see them; the desktop's answers fixed.
    effectstest::ActionsTestHome home;
    OVRemoteServices services;
    services.macVolume = [] { return 0.5f; };
    services.isMacMuted = [] { return false; };
    services.shouldEnableSurroundTypeFX = [] { return true; };
    services.shouldDisable3D = [] { return false; };
    services.outputDeviceSupportState = [] { return int64_t{0}; };
    services.isAirPlayRunning = [] { return false; };
    services.isFaceTimeRunning = [] { return false; };
    services.isSystemwideEnabled = [] { return true; };
    services.macModelName = [] { return std::optional<std::string>("ThinkPad X1 Carbon Gen 11"); };
    services.bundleIdentifier = [] { return std::string("com.lumentide.Orvo3D"); };
    const OVRemoteActionHandler handler(nullptr, services);
    size_t bytes = 0;
    for (auto _ : state) {
        const std::optional<LTPacket> packet = G::packetForNotifyingAudioEngineState(handler.audioEngineState());
        bytes = packet ? packet->packetInformation.size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    if (bytes == 0) {
        state.SkipWithError("the engine state could not be encoded");
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EngineStateBuiltAndEncoded)->Unit(benchmark::kMicrosecond);

} // namespace
