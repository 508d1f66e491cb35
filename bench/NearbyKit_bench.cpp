// The phone link's own costs on loopback: a packet's round trip through two senders and two receivers, as the phone
// and the computer echo each other (budget: p99 under 2 ms), and a 10 MB file from a sender to a receiver's
// documents folder (budget: under 0.25 s). Reports p50 and p99 in µs, and MB/s for the file.
#include "frameworks/nearbykit/LTPacket.h"
#include "frameworks/nearbykit/LTPacketReciever.h"
#include "frameworks/nearbykit/LTPacketRecieverDelegate.h"
#include "frameworks/nearbykit/LTPacketSender.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/net/StreamPair.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// A connected loopback pair, both ends as a stream pair each, without Nagle's delay as the link's own connections.
struct LoopbackLink {
    LoopbackLink() {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 1);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
        const int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listener);
        int yes = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        phone = net::makePair(client);
        computer = net::makePair(server);
    }
    net::StreamPair phone;
    net::StreamPair computer;
};

// Counts what arrives and wakes the measuring thread; optionally answers each packet through a sender.
class Arrivals : public LTPacketRecieverDelegate {
public:
    void didRecievePacket(const LTPacket& packet, LTPacketReciever&) override {
        if (echo) {
            echo->sendPacket(packet);
            return;
        }
        note();
    }
    void didFinishedDownloadingFileAtPath(const std::string&) override { note(); }

    void waitFor(uint64_t count) {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [&] { return count_ >= count; });
    }

    LTPacketSender* echo = nullptr;

private:
    void note() {
        std::lock_guard lock(mutex_);
        ++count_;
        arrived_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable arrived_;
    uint64_t count_ = 0;
};

void BM_PacketRoundTrip(benchmark::State& state) {
    LoopbackLink link;
    LTPacketSender phoneSender(link.phone.output, "Studio");
    LTPacketReciever phoneReciever(link.phone.input, "Studio");
    LTPacketSender computerSender(link.computer.output, "Pixel");
    LTPacketReciever computerReciever(link.computer.input, "Pixel");
    auto phoneArrivals = std::make_shared<Arrivals>();
    auto computerEcho = std::make_shared<Arrivals>();
    computerEcho->echo = &computerSender;
    phoneReciever.setDelegate(phoneArrivals);
    computerReciever.setDelegate(computerEcho);
    for (LTPacketReciever* reciever : {&phoneReciever, &computerReciever}) {
        reciever->setSessionAccepted(true);
        reciever->startRecievingData();
    }
    // A remote-control request's size: a few hundred bytes of JSON.
    const LTPacket request{21, fnd::Data(300, '{')};
    // Starts the computer's sender thread here, so the echo never starts it from the receiver thread.
    computerSender.sendPacket({22, {}});

    std::vector<double> micros;
    uint64_t sent = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        phoneSender.sendPacket(request);
        phoneArrivals->waitFor(++sent);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}
BENCHMARK(BM_PacketRoundTrip)->Iterations(2000)->UseRealTime();

void BM_TenMegabyteFile(benchmark::State& state) {
    fnd::test::TemporaryHome home("orvo-nearby-bench");
    const std::string source = home.file("mix.wav");
    fnd::FileSystem::writeAtomically(source, fnd::Data(size_t{10} << 20, 0x3c));
    LoopbackLink link;
    LTPacketSender sender(link.phone.output, "Studio");
    LTPacketReciever reciever(link.computer.input, "Pixel");
    auto arrivals = std::make_shared<Arrivals>();
    reciever.setDelegate(arrivals);
    reciever.setDocumentsFolder(home.file("Documents"));
    reciever.setSessionAccepted(true);
    reciever.startRecievingData();

    uint64_t sent = 0;
    for (auto _ : state) {
        sender.sendFileAtPath(source);
        arrivals->waitFor(++sent);
    }
    state.counters["MB_per_s"] = benchmark::Counter(double(sent) * 10.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TenMegabyteFile)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
