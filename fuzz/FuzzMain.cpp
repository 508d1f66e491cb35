// A small driver with the calling convention of libFuzzer, so that the targets build with the project's own
// compiler and sanitizers without needing the fuzzing runtime. It is not coverage guided: it replays a corpus, or
// mutates one blindly for a fixed time. Honest about that, it still finds the decoder faults that matter most
// (crashes, sanitizer reports, hangs) on inputs near valid ones.
//
// Usage: <target> [-max_total_time=N] [-timeout=S] [-runs=N] [-seed=N] [-replay] [file-or-folder ...]
//   With -replay, or when no time or run limit is given, every named file (and every file in a named folder) runs
//   once. Otherwise the named files seed the mutation corpus. A crashing input is saved to ./crash-<hash>; an input
//   that uses more than -timeout seconds of CPU time is saved to ./timeout-<hash> and the run ends.

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

using Bytes = std::vector<uint8_t>;

// The input under test, kept where the signal handlers can reach it without allocating.
const uint8_t* gCurrentData = nullptr;
size_t gCurrentSize = 0;

uint64_t fnv1a(const uint8_t* data, size_t size) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) {
        h = (h ^ data[i]) * 1099511628211ull;
    }
    return h;
}

// Async-signal-safe: only open/write/close and fixed buffers.
void saveCurrent(const char* prefix) {
    char name[64];
    uint64_t h = fnv1a(gCurrentData, gCurrentSize);
    static const char kHex[] = "0123456789abcdef";
    size_t n = 0;
    for (const char* p = prefix; *p != '\0' && n < 40; ++p) {
        name[n++] = *p;
    }
    for (int i = 15; i >= 0; --i) {
        name[n++] = kHex[(h >> (i * 4)) & 0xf];
    }
    name[n] = '\0';
    int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        size_t off = 0;
        while (off < gCurrentSize) {
            ssize_t w = ::write(fd, gCurrentData + off, gCurrentSize - off);
            if (w <= 0) {
                break;
            }
            off += static_cast<size_t>(w);
        }
        ::close(fd);
    }
    const char kSaved[] = "fuzz: input saved to ./";
    (void)!::write(2, kSaved, sizeof(kSaved) - 1);
    (void)!::write(2, name, n);
    (void)!::write(2, "\n", 1);
}

void onCrash(int sig) {
    const char kMsg[] = "fuzz: deadly signal\n";
    (void)!::write(2, kMsg, sizeof(kMsg) - 1);
    if (gCurrentData != nullptr) {
        saveCurrent("crash-");
    }
    std::signal(sig, SIG_DFL);
    ::raise(sig);
}

void onTimeout(int) {
    const char kMsg[] = "fuzz: input ran past the time-out\n";
    (void)!::write(2, kMsg, sizeof(kMsg) - 1);
    saveCurrent("timeout-");
    ::_exit(70);
}

// Sanitizers report through their own path and then abort; the abort lands in onCrash, which saves the input.
void installHandlers() {
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
        std::signal(sig, onCrash);
    }
    std::signal(SIGPROF, onTimeout);
    std::signal(SIGALRM, onTimeout);
}

// The time-out counts the CPU time the input costs, so that a busy shared machine does not pass for a hang; a
// generous wall-clock alarm still catches an input that blocks without computing.
void armTimeout(unsigned seconds) {
    itimerval cpu{};
    cpu.it_value.tv_sec = seconds;
    ::setitimer(ITIMER_PROF, &cpu, nullptr);
    ::alarm(seconds == 0 ? 0 : seconds * 10);
}

void runOne(const Bytes& input, unsigned timeoutSeconds) {
    // Copy into an exact-size heap block so that the address sanitizer sees reads one past the end.
    auto copy = std::make_unique<uint8_t[]>(input.size() == 0 ? 1 : input.size());
    std::copy(input.begin(), input.end(), copy.get());
    gCurrentData = copy.get();
    gCurrentSize = input.size();
    armTimeout(timeoutSeconds);
    LLVMFuzzerTestOneInput(copy.get(), input.size());
    armTimeout(0);
    gCurrentData = nullptr;
    gCurrentSize = 0;
}

bool readFile(const std::filesystem::path& path, Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void collect(const std::filesystem::path& path, std::vector<Bytes>& corpus) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ec)) {
            if (entry.is_regular_file(ec)) {
                files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
            collect(f, corpus);
        }
        return;
    }
    Bytes bytes;
    if (readFile(path, bytes)) {
        corpus.push_back(std::move(bytes));
    } else {
        std::fprintf(stderr, "fuzz: cannot read %s\n", path.c_str());
    }
}

class Mutator {
public:
    explicit Mutator(uint64_t seed) : rng_(seed) {}

    Bytes mutate(const Bytes& base, const std::vector<Bytes>& corpus) {
        Bytes out = base;
        int rounds = 1 + static_cast<int>(below(4));
        for (int i = 0; i < rounds; ++i) {
            step(out, corpus);
        }
        if (out.size() > kMaxSize) {
            out.resize(kMaxSize);
        }
        return out;
    }

private:
    static constexpr size_t kMaxSize = 64 * 1024;

    size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(rng_() % n); }

    void step(Bytes& b, const std::vector<Bytes>& corpus) {
        switch (below(8)) {
        case 0: // bit flip
            if (!b.empty()) {
                b[below(b.size())] ^= static_cast<uint8_t>(1u << below(8));
            }
            break;
        case 1: // random byte
            if (!b.empty()) {
                b[below(b.size())] = static_cast<uint8_t>(rng_());
            }
            break;
        case 2: { // insert bytes
            size_t at = below(b.size() + 1);
            size_t n = 1 + below(8);
            for (size_t i = 0; i < n; ++i) {
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(rng_()));
            }
            break;
        }
        case 3: // delete a run
            if (!b.empty()) {
                size_t at = below(b.size());
                size_t n = 1 + below(std::min<size_t>(16, b.size() - at));
                b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
            }
            break;
        case 4: { // interesting integer values, little or big endian
            static const std::array<uint64_t, 12> kValues = {
                0, 1, 0x7f, 0x80, 0xff, 0x7fff, 0xffff, 0x7fffffff, 0xffffffff, 0x80000000, ~0ull >> 1, ~0ull};
            if (b.empty()) {
                break;
            }
            uint64_t v = kValues[below(kValues.size())];
            size_t width = size_t{1} << below(4);
            size_t at = below(b.size());
            bool big = below(2) == 0;
            for (size_t i = 0; i < width && at + i < b.size(); ++i) {
                size_t shift = big ? (width - 1 - i) * 8 : i * 8;
                b[at + i] = static_cast<uint8_t>(v >> shift);
            }
            break;
        }
        case 5: { // splice with another corpus entry
            const Bytes& other = corpus[below(corpus.size())];
            if (other.empty()) {
                break;
            }
            size_t from = below(other.size());
            size_t n = 1 + below(other.size() - from);
            size_t at = below(b.size() + 1);
            b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), other.begin() + static_cast<std::ptrdiff_t>(from),
                     other.begin() + static_cast<std::ptrdiff_t>(from + n));
            break;
        }
        case 6: // duplicate a run: repeated structure is where nesting and quadratic costs show
            if (!b.empty()) {
                size_t at = below(b.size());
                size_t n = 1 + below(std::min<size_t>(64, b.size() - at));
                Bytes run(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
            }
            break;
        default: // truncate
            if (!b.empty()) {
                b.resize(below(b.size()));
            }
            break;
        }
    }

    std::mt19937_64 rng_;
};

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

} // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize != nullptr) {
        LLVMFuzzerInitialize(&argc, &argv);
    }
    long maxTotalTime = 0;
    long maxRuns = 0;
    unsigned timeoutSeconds = 1200;
    uint64_t seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    bool replay = false;
    std::vector<Bytes> corpus;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (startsWith(arg, "-max_total_time=")) {
            maxTotalTime = std::atol(argv[i] + 16);
        } else if (startsWith(arg, "-timeout=")) {
            timeoutSeconds = static_cast<unsigned>(std::atol(argv[i] + 9));
        } else if (startsWith(arg, "-runs=")) {
            maxRuns = std::atol(argv[i] + 6);
        } else if (startsWith(arg, "-seed=")) {
            seed = std::strtoull(argv[i] + 6, nullptr, 10);
        } else if (arg == "-replay") {
            replay = true;
        } else if (startsWith(arg, "-")) {
            std::fprintf(stderr, "fuzz: ignoring unknown flag %s\n", argv[i]);
        } else {
            collect(argv[i], corpus);
        }
    }
    installHandlers();

    if (replay || (maxTotalTime <= 0 && maxRuns <= 0)) {
        for (const Bytes& input : corpus) {
            runOne(input, timeoutSeconds);
        }
        std::fprintf(stderr, "fuzz: replayed %zu inputs\n", corpus.size());
        return 0;
    }

    if (corpus.empty()) {
        corpus.emplace_back();
    }
    for (const Bytes& input : corpus) {
        runOne(input, timeoutSeconds);
    }
    std::fprintf(stderr, "fuzz: seed=%llu corpus=%zu\n", static_cast<unsigned long long>(seed), corpus.size());
    Mutator mutator(seed);
    std::mt19937_64 pick(seed ^ 0x9e3779b97f4a7c15ull);
    auto start = std::chrono::steady_clock::now();
    auto lastReport = start;
    long runs = 0;
    for (;;) {
        auto now = std::chrono::steady_clock::now();
        if (maxTotalTime > 0 && now - start >= std::chrono::seconds(maxTotalTime)) {
            break;
        }
        if (maxRuns > 0 && runs >= maxRuns) {
            break;
        }
        const Bytes& base = corpus[pick() % corpus.size()];
        Bytes input = mutator.mutate(base, corpus);
        runOne(input, timeoutSeconds);
        ++runs;
        // Without coverage feedback, keep a few mutants at random so that mutations stack up over time; the corpus
        // stays bounded so that memory does not grow over a long run.
        if (pick() % 64 == 0) {
            if (corpus.size() < 4096) {
                corpus.push_back(std::move(input));
            } else {
                corpus[pick() % corpus.size()] = std::move(input);
            }
        }
        if (now - lastReport >= std::chrono::seconds(30)) {
            lastReport = now;
            auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - start).count();
            std::fprintf(stderr, "fuzz: %ld runs in %llds, corpus %zu\n", runs, static_cast<long long>(elapsed),
                         corpus.size());
        }
    }
    std::fprintf(stderr, "fuzz: done, %ld runs\n", runs);
    return 0;
}
