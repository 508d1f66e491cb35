// What an update costs between the download and the swap: the SHA-256 and the Ed25519ph check of a 100 MB download
// (budget: at least 400 MB/s each), and unpacking a 50 MB build of 3,000 entries under the update road's rules
// (budget: 1 s).
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/security/Digest.h"
#include "platform/security/Signature.h"
#include "platform/system/ArchiveExtractor.h"

#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Prepares a large file and an archive shaped like a build, then times hashing, signature checking
// and unpacking. Each of the two reading benchmarks makes its own fixture, which writes the
// download, signs it with a key pair made on the spot and keeps it open for all rounds. The
// unpacking benchmark writes its archive first, then extracts it and deletes the result in turn.
// When an input file cannot be written the program aborts, since there would be nothing to
// measure.
constexpr size_t kDownloadBytes = size_t{100} << 20;
constexpr int kBuildEntries = 3000;
constexpr size_t kBuildBytes = size_t{50} << 20;

// Bytes that compress about as poorly as machine code does: a fast generator's output.
void fill(std::vector<unsigned char>& bytes, uint64_t seed) {
    // A state of zero would stay zero for good under these shifts, so the lowest bit is forced on:
    // seed 72 starts as 73. The low byte of each new state becomes the output.
    uint64_t state = seed | 1;
    for (unsigned char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<unsigned char>(state);
    }
}

struct Download {
    Download() {
        std::vector<unsigned char> bytes(kDownloadBytes);
        fill(bytes, 72);
        const std::string path = home.file("update.tar.gz");
        if (!fnd::FileSystem::writeAtomically(path, fnd::Data(bytes.begin(), bytes.end())).ok()) {
            std::abort();
        }
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // sodium_init returns 1 when the library is already set up, so only a negative result is a
        // failure. It has to run before the key pair is made.
        if (sodium_init() < 0 || fd < 0) {
            std::abort();
        }
        fnd::Data secretKey(crypto_sign_SECRETKEYBYTES);
        publicKey.resize(crypto_sign_PUBLICKEYBYTES);
        crypto_sign_keypair(publicKey.data(), secretKey.data());
        // This variant signs a hash of the message, and a plain Ed25519 signature of the same
        // bytes would not pass its check. The length pointer below is null because the signature's
        // size is fixed.
        crypto_sign_ed25519ph_state state;
        crypto_sign_ed25519ph_init(&state);
        crypto_sign_ed25519ph_update(&state, bytes.data(), bytes.size());
        signature.resize(crypto_sign_BYTES);
        crypto_sign_ed25519ph_final_create(&state, signature.data(), nullptr, secretKey.data());
    }
    // The body runs before the members are destroyed, so the file is closed before its temporary
    // home goes.
    ~Download() { ::close(fd); }

    fnd::test::TemporaryHome home{"orvo-update-bench"};
    int fd = -1;
    fnd::Data publicKey;
    fnd::Data signature;
};

void BM_Sha256Of100MB(benchmark::State& state) {
    Download download;
    for (auto _ : state) {
        // One descriptor serves all rounds and is not rewound here, so the figure covers the whole
        // download only if the call reads from the file's start by itself.
        auto digest = sec::Digest::sha256(download.fd);
        if (!digest.ok()) {
            state.SkipWithError("read failed");
        }
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kDownloadBytes));
}
// Waiting for the disk uses no CPU time, so the rate is taken from the wall clock to include it.
BENCHMARK(BM_Sha256Of100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Ed25519phCheckOf100MB(benchmark::State& state) {
    Download download;
    for (auto _ : state) {
        if (!sec::Signature::verifyEd25519(download.fd, download.signature, download.publicKey)) {
            state.SkipWithError("signature refused");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kDownloadBytes));
}
BENCHMARK(BM_Ed25519phCheckOf100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// A build's shape: three programs, then 3,000 files spread over 30 folders of lib/orvo3d, 50 MB in all.
void writeBuild(const std::string& path) {
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), archive_write_free);
    archive_write_set_format_pax_restricted(writer.get());
    archive_write_add_filter_gzip(writer.get());
    // The fastest level: the bench measures unpacking, and the download's producer is not on the user's machine.
    archive_write_set_filter_option(writer.get(), "gzip", "compression-level", "1");
    if (archive_write_open_filename(writer.get(), path.c_str()) != ARCHIVE_OK) {
        std::abort();
    }
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
    // Whole-number division gives 17,476 bytes per entry, 52,428,000 in all, which is 800 short of
    // kBuildBytes.
    std::vector<unsigned char> bytes(kBuildBytes / kBuildEntries);
    for (int i = 0; i < kBuildEntries; ++i) {
        fill(bytes, static_cast<uint64_t>(i) + 1);
        // Entry 31 becomes lib/orvo3d/part1/file31. Only regular files are written; the folders
        // get no entries of their own.
        const std::string name = i < 3 ? std::string(i == 0   ? "bin/orvo3d"
                                                     : i == 1 ? "bin/Orvo3DHelper"
                                                              : "bin/OrvoPlayer")
                                       : "lib/orvo3d/part" + std::to_string(i % 30) + "/file" + std::to_string(i);
        archive_entry_clear(entry.get());
        archive_entry_set_pathname(entry.get(), name.c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), i < 3 ? 0755 : 0644);
        // A tar header comes ahead of the data and carries its size, so the size has to be set
        // before the header is written.
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(bytes.size()));
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK ||
            archive_write_data(writer.get(), bytes.data(), bytes.size()) != static_cast<la_ssize_t>(bytes.size())) {
            std::abort();
        }
    }
    archive_write_close(writer.get());
}

void BM_Unpack50MBOf3000Entries(benchmark::State& state) {
    fnd::test::TemporaryHome home{"orvo-unpack-bench"};
    const std::string archivePath = home.file("build.tar.gz");
    writeBuild(archivePath);
    // The names writeBuild makes fall under the first four prefixes; the two under share match
    // nothing in this archive.
    const sys::ArchiveExtractor extractor(
        {20000, uint64_t{1} << 30},
        sys::ArchiveExtractor::allowPrefixes({"bin/orvo3d", "bin/Orvo3DHelper", "bin/OrvoPlayer", "lib/orvo3d",
                                              "share/orvo3d", "share/applications/com.lumentide.Orvo3D.desktop"}));
    const std::string destination = home.file("unpacked");
    for (auto _ : state) {
        if (!extractor.extract(archivePath, destination).ok()) {
            state.SkipWithError("unpacking failed");
            break;
        }
        // Deleting the 3,000 files is kept off the clock, and the next round again unpacks into a
        // folder that is not there yet.
        state.PauseTiming();
        fnd::FileSystem::remove(destination);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBuildBytes));
}
BENCHMARK(BM_Unpack50MBOf3000Entries)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
