// HTTP on loopback: requests per second over one kept-alive connection (the session's synchronous fetch, the
// main-queue completion path, and bare libcurl as the floor, so the difference is the session's per-request
// overhead), and the streaming reader's throughput. Stream pairs on loopback: bytes per second moved in 2,048-byte
// writes, one per has-space event, as a packet sender does, on one run loop and with the two ends on two threads.
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpSession.h"
#include "platform/net/HttpStreamReader.h"
#include "platform/net/ListeningSocket.h"
#include "platform/net/StreamPair.h"

#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <csignal>
#include <curl/curl.h>
#include <dlfcn.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Answers every "GET /bytes/<n>" with n bytes, keeping connections open. Just enough HTTP for the measurements.
class BytesServer {
public:
    BytesServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 16);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] {
            while (!stopping_) {
                pollfd entry{listener_, POLLIN, 0};
                if (::poll(&entry, 1, 50) <= 0)
                    continue;
                int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0)
                    continue;
                int yes = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                std::lock_guard lock(mutex_);
                connections_.emplace_back([this, fd] { serve(fd); });
            }
        });
    }
    ~BytesServer() {
        stopping_ = true;
        acceptor_.join();
        for (auto& connection : connections_)
            connection.join();
        ::close(listener_);
    }
    std::string url(size_t bytes) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/bytes/" + std::to_string(bytes);
    }

private:
    void serve(int fd) {
        std::string buffer;
        char chunk[8192];
        static const std::string filler(1 << 20, 'x');
        while (!stopping_) {
            size_t end = buffer.find("\r\n\r\n");
            if (end == std::string::npos) {
                pollfd entry{fd, POLLIN, 0};
                if (::poll(&entry, 1, 50) <= 0)
                    continue;
                ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0)
                    break;
                buffer.append(chunk, static_cast<size_t>(n));
                continue;
            }
            size_t start = buffer.find("/bytes/") + 7;
            size_t size = std::stoul(buffer.substr(start, buffer.find(' ', start) - start));
            buffer.erase(0, end + 4);
            std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
            ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
            while (size > 0) {
                size_t part = std::min(size, filler.size());
                ssize_t n = ::send(fd, filler.data(), part, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                size -= static_cast<size_t>(n);
            }
        }
        ::close(fd);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> connections_;
};

BytesServer& server() {
    static BytesServer instance;
    return instance;
}

// libcurl straight from its own library: the program's calls go through the network library's forwarders, which
// belong to the session's cost, not to the floor's.
struct RawCurl {
    decltype(&::curl_easy_init) init = nullptr;
    decltype(&::curl_easy_setopt) setopt = nullptr;
    decltype(&::curl_easy_perform) perform = nullptr;
    decltype(&::curl_easy_cleanup) cleanup = nullptr;

    static const RawCurl& get() {
        static const RawCurl raw = [] {
            RawCurl r;
            if (void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL)) {
                r.init = reinterpret_cast<decltype(r.init)>(::dlsym(library, "curl_easy_init"));
                r.setopt = reinterpret_cast<decltype(r.setopt)>(::dlsym(library, "curl_easy_setopt"));
                r.perform = reinterpret_cast<decltype(r.perform)>(::dlsym(library, "curl_easy_perform"));
                r.cleanup = reinterpret_cast<decltype(r.cleanup)>(::dlsym(library, "curl_easy_cleanup"));
            }
            return r;
        }();
        return raw;
    }
};

void BM_RawCurlKeepAlive(benchmark::State& state) {
    const RawCurl& raw = RawCurl::get();
    if (!raw.init || !raw.setopt || !raw.perform || !raw.cleanup) {
        state.SkipWithError("libcurl.so.4 cannot be opened");
        return;
    }
    CURL* curl = raw.init();
    std::string url = server().url(static_cast<size_t>(state.range(0)));
    raw.setopt(curl, CURLOPT_URL, url.c_str());
    // Kept in memory as the session keeps it, so that the difference is the session's own cost.
    std::string body;
    raw.setopt(curl, CURLOPT_WRITEDATA, &body);
    raw.setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* user) {
            static_cast<std::string*>(user)->append(data, size * count);
            return size * count;
        });
    for (auto _ : state) {
        std::string().swap(body);
        benchmark::DoNotOptimize(raw.perform(curl));
    }
    raw.cleanup(curl);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawCurlKeepAlive)->Arg(64)->Arg(64 * 1024)->UseRealTime();

void BM_SessionFetchKeepAlive(benchmark::State& state) {
    net::HttpSession session;
    auto request = net::HttpRequest::get(*fnd::Url::parse(server().url(static_cast<size_t>(state.range(0)))));
    for (auto _ : state) {
        auto response = session.fetchSynchronously(request);
        if (response.statusCode != 200)
            state.SkipWithError("request failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SessionFetchKeepAlive)->Arg(64)->Arg(64 * 1024)->UseRealTime();

// The path callers take: a data task whose completion comes back on the main queue.
void BM_SessionDataTaskToMainQueue(benchmark::State& state) {
    net::HttpSession session;
    auto request = net::HttpRequest::get(*fnd::Url::parse(server().url(64)));
    for (auto _ : state) {
        bool done = false;
        session.dataTask(request, [&](const net::HttpResponse&) { done = true; });
        while (!done)
            fnd::RunLoop::main().runOnce();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SessionDataTaskToMainQueue)->UseRealTime();

void BM_StreamReaderThroughput(benchmark::State& state) {
    const size_t size = size_t{64} << 20;
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        size_t received = 0;
        net::HttpStreamReader::Options options;
        options.url = *fnd::Url::parse(server().url(size));
        net::HttpStreamReader reader(options, {nullptr, [&](const uint8_t*, size_t n) { received += n; },
                                               [&] {
                                                   std::lock_guard lock(mutex);
                                                   done = true;
                                                   finished.notify_all();
                                               },
                                               [&](const fnd::Error&) {
                                                   std::lock_guard lock(mutex);
                                                   done = true;
                                                   finished.notify_all();
                                               }});
        reader.start();
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return done; });
        if (received != size)
            state.SkipWithError("short stream");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_StreamReaderThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();

// A connected pair of stream pairs on loopback, made the way the program makes them: the listener's accept on the
// main loop on one side, a connect still in progress on the other.
struct LoopbackStreams {
    net::StreamPair accepted;
    net::StreamPair connected;

    static LoopbackStreams make() {
        net::ListeningSocket listener;
        int acceptedFd = -1;
        listener.setAcceptHandler([&](int fd) { acceptedFd = fd; });
        listener.acceptOnPort(0, fnd::RunLoop::main());
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(listener.port());
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        while (acceptedFd < 0)
            fnd::RunLoop::main().runOnce();
        return {net::makePair(acceptedFd), net::makePair(fd)};
    }
};

constexpr size_t kStreamBytes = size_t{10} << 20;
constexpr size_t kPiece = 2048;

// The sending end: one piece per has-space event; a batch started while no event is due begins with a direct
// write, as the packet sender does when a message arrives on an idle stream.
struct PieceWriter {
    net::OutputStream* output = nullptr;
    std::vector<uint8_t> piece = std::vector<uint8_t>(kPiece, 0x42);
    size_t remaining = 0;
    bool failed = false;

    void attach(net::OutputStream& stream, fnd::RunLoop& loop) {
        output = &stream;
        stream.setEventHandler([this](net::StreamEvent event) {
            if (event == net::StreamEvent::HasSpaceAvailable)
                writeOne();
            else if (event == net::StreamEvent::ErrorOccurred || event == net::StreamEvent::EndEncountered)
                fail();
        });
        stream.schedule(loop, fnd::kDefaultRunLoopMode);
        stream.open();
    }
    void fail() {
        failed = true;
        fnd::RunLoop::main().stop();
    }
    void writeOne() {
        if (remaining == 0)
            return;
        const std::ptrdiff_t n = output->write(piece.data(), std::min(kPiece, remaining));
        if (n < 0)
            fail();
        else
            remaining -= static_cast<size_t>(n);
    }
};

// The receiving end: one read of at most 2,048 bytes per has-bytes event.
struct PieceReader {
    std::atomic<size_t> received{0};
    size_t target = 0; // the loop stops once this much has arrived

    void attach(net::InputStream& stream, fnd::RunLoop& loop) {
        stream.setEventHandler([this, &stream](net::StreamEvent event) {
            if (event != net::StreamEvent::HasBytesAvailable)
                return;
            uint8_t buffer[kPiece];
            const std::ptrdiff_t n = stream.read(buffer, sizeof buffer);
            if (n > 0 && received.fetch_add(static_cast<size_t>(n)) + static_cast<size_t>(n) >= target)
                fnd::RunLoop::current().stop();
        });
        stream.schedule(loop, fnd::kDefaultRunLoopMode);
        stream.open();
    }
};

void BM_StreamPairOneLoop(benchmark::State& state) {
    LoopbackStreams streams = LoopbackStreams::make();
    PieceWriter writer;
    PieceReader reader;
    writer.attach(*streams.connected.output, fnd::RunLoop::main());
    reader.attach(*streams.accepted.input, fnd::RunLoop::main());
    while (streams.connected.output->status() == net::StreamStatus::Opening)
        fnd::RunLoop::main().runOnce();
    for (auto _ : state) {
        reader.target += kStreamBytes;
        writer.remaining = kStreamBytes;
        writer.writeOne();
        fnd::RunLoop::main().run();
        if (writer.failed)
            break;
    }
    if (writer.failed)
        state.SkipWithError("stream failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamBytes));
}
BENCHMARK(BM_StreamPairOneLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// As the packet sender and receiver run: each end on its own thread's run loop.
void BM_StreamPairTwoThreads(benchmark::State& state) {
    LoopbackStreams streams = LoopbackStreams::make();
    PieceWriter writer;
    PieceReader reader;
    std::atomic<fnd::RunLoop*> writerLoop{nullptr};
    std::thread sender([&] {
        fnd::RunLoop& loop = fnd::RunLoop::current();
        writer.attach(*streams.connected.output, loop);
        while (streams.connected.output->status() == net::StreamStatus::Opening)
            loop.runOnce();
        writerLoop = &loop;
        loop.run();
        streams.connected.output->close();
    });
    while (writerLoop.load() == nullptr)
        std::this_thread::yield();
    reader.attach(*streams.accepted.input, fnd::RunLoop::main());
    for (auto _ : state) {
        reader.target += kStreamBytes;
        writerLoop.load()->perform([&] {
            writer.remaining = kStreamBytes;
            writer.writeOne();
        });
        fnd::RunLoop::main().run();
        if (writer.failed)
            break;
    }
    writerLoop.load()->stop();
    sender.join();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamBytes));
}
BENCHMARK(BM_StreamPairTwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor for the two above: the same pieces moved with bare poll, send and recv on one thread, so the difference
// is what the run loop and the streams add (the system calls per piece are the same three).
void BM_StreamPairFloor(benchmark::State& state) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    const int sender = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ::connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address);
    pollfd waiting{listener, POLLIN, 0};
    ::poll(&waiting, 1, -1);
    const int receiver = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    ::close(listener);
    const std::vector<uint8_t> piece(kPiece, 0x42);
    uint8_t buffer[kPiece];
    for (auto _ : state) {
        size_t sent = 0;
        size_t received = 0;
        while (received < kStreamBytes) {
            pollfd entries[2] = {{sender, static_cast<short>(sent < kStreamBytes ? POLLOUT : 0), 0},
                                 {receiver, POLLIN, 0}};
            ::poll(entries, 2, -1);
            if ((entries[0].revents & POLLOUT) != 0) {
                const ssize_t n = ::send(sender, piece.data(), std::min(kPiece, kStreamBytes - sent), MSG_NOSIGNAL);
                sent += n > 0 ? static_cast<size_t>(n) : 0;
            }
            if ((entries[1].revents & POLLIN) != 0) {
                const ssize_t n = ::recv(receiver, buffer, sizeof buffer, 0);
                received += n > 0 ? static_cast<size_t>(n) : 0;
            }
        }
    }
    ::close(sender);
    ::close(receiver);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamBytes));
}
BENCHMARK(BM_StreamPairFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
