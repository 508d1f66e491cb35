/*
 * Measures how encoded tones become float samples by three routes: reading a file block by block,
 * pushing bytes through a parser into a converter, and rendering from a scheduled player unit. A
 * metadata case opens many files without decoding them here. All cases draw on one shared set of
 * tones, each encoded on first request and then cached, and they ask for it before their loops so
 * that encoding is never timed. On the streaming route control runs through callbacks: the parser
 * first reports the format, which creates the converter, and then delivers packets, which the
 * converter pulls in.
 */
#include "platform/audio/units/BufferListStorage.h"
#include "platform/audio/units/Component.h"
#include "platform/media/Asset.h"
#include "platform/media/AudioConverter.h"
#include "platform/media/AudioFile.h"
#include "platform/media/AudioFileStream.h"
#include "platform/media/FilePlayerUnit.h"
#include "platform/media/MediaUnits.h"
#include "platform/media/ProcessingFormatFile.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
// Benchmarks link the libraries, not their test support: the tone encoder is compiled in here.
#include "platform/media/testsupport/MediaFixtures.cpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

// The media layer's decoding costs: files decoded to float (reported as multiples of real time), the streaming
// pipeline (parser and converter) per second of stream, metadata reads over many files, and the file-player
// unit's render per 512 frames.
namespace {

// One length serves the encoder, the speed counters and the region given to the player unit, so
// they stay in step.
constexpr double kSeconds = 30;

class Fixtures {
public:
    static Fixtures& shared() {
        static Fixtures fixtures;
        return fixtures;
    }
    std::string path(const std::string& name) const { return (root_ / name).string(); }
    // The container's name is both the cache key and the file extension. References into a
    // std::map stay valid as entries are added, so a path returned earlier survives later
    // requests.
    const std::string& tone(const std::string& container) {
        auto found = files_.find(container);
        if (found == files_.end()) {
            media::test::ToneRecipe recipe;
            recipe.container = container;
            recipe.seconds = kSeconds;
            recipe.tags = {{"title", "Bench"}, {"artist", "Media"}, {"album", "Decoding"}};
            const std::string file = path("tone." + container);
            // A non-empty result means that the tone could not be written; the exception keeps a
            // missing file out of the cache.
            if (!media::test::writeTone(file, recipe).empty()) {
                throw std::runtime_error("cannot make " + container);
            }
            found = files_.emplace(container, file).first;
        }
        return found->second;
    }
private:
    Fixtures() = default;
    // The home must be declared before the root path, which is read from it during initialisation.
    fnd::test::TemporaryHome home_{"orvo-media-bench"};
    std::filesystem::path root_ = home_.path();
    std::map<std::string, std::string> files_;
};

// Decodes the whole file to 32-bit float channels; "x_real_time" is seconds of audio per second of decoding.
void decode(benchmark::State& state, const std::string& container) {
    const std::string& path = Fixtures::shared().tone(container);
    for (auto _ : state) {
        std::shared_ptr<media::ProcessingFormatFile> file;
        if (media::ProcessingFormatFile::openForReading(fnd::Url::fileURLWithPath(path), file) != au::kNoErr) {
            state.SkipWithError("cannot open");
            return;
        }
        // The buffer holds exactly one read of 4,096 frames in the file's own processing format.
        // Opening the file and allocating this buffer are part of the timed work.
        au::BufferListStorage storage(file->processingFormat(), 4096);
        // Steps by whole blocks, so the last read may reach past the end. A file of 1,323,000
        // frames, 30 seconds at 44.1 kHz, takes 323 reads, the last with 4,088 frames left.
        for (int64_t at = 0; at < file->length(); at += 4096) {
            uint32_t got = 0;
            file->read(at, 4096, storage.list(), &got);
            benchmark::DoNotOptimize(storage.list().floats(0)[0]);
        }
    }
    // The total seconds of audio are divided by the elapsed time: 10 iterations of 30 seconds done
    // in half a second give 600.
    state.counters["x_real_time"] =
        benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DecodeMP3(benchmark::State& state) {
    decode(state, "mp3");
}
void BM_DecodeAAC(benchmark::State& state) {
    decode(state, "ipod");
}
void BM_DecodeFLAC(benchmark::State& state) {
    decode(state, "flac");
}
BENCHMARK(BM_DecodeMP3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAAC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFLAC)->Unit(benchmark::kMillisecond);

// The streaming player's work for a stream: parse 2 KiB network reads, convert every batch to 44.1 kHz stereo
// float. "x_real_time" is seconds of stream per second of work (one stream second costs 1 / x_real_time s).
struct Pipeline {
    std::unique_ptr<media::AudioFileStream> parser;
    // Stays null until the parser has reported the stream's format, so the property callback has
    // to come before the first packets.
    std::unique_ptr<media::AudioConverter> converter;
    // Room for two seconds of stereo at 44.1 kHz: 88,200 frames of two floats, or 705,600 bytes.
    std::vector<float> out = std::vector<float>(88200 * 2);

    // Describes one delivery from the parser. It borrows the parser's pointers and lives on the
    // stack of the packet callback, so it serves a single conversion.
    struct Batch {
        const void* data;
        uint32_t bytes;
        uint32_t count;
        const media::PacketDescription* descriptions;
        bool used;
    };
    // The converter calls this when it wants input. The first call hands over the whole batch
    // whatever amount was asked for; a further call gives zero packets and the status 100 instead
    // of success, which tells "nothing more in this batch" apart from a normal supply.
    static au::OSStatus supply(media::AudioConverter*, uint32_t* n, au::BufferList* io, media::PacketDescription** d,
                               void* user) {
        auto& b = *static_cast<Batch*>(user);
        if (b.used) {
            *n = 0;
            return 100;
        }
        b.used = true;
        (*io)[0] = {2, b.bytes, const_cast<void*>(b.data)};
        *n = b.count;
        // The caller may pass no place for packet descriptions, so they are handed over only when
        // one is given.
        if (d) {
            *d = const_cast<media::PacketDescription*>(b.descriptions);
        }
        return au::kNoErr;
    }
    static void property(void* self, media::AudioFileStream* stream, media::AudioFilePropertyId id, uint32_t*) {
        auto& p = *static_cast<Pipeline*>(self);
        // The parser reports several kinds of property, and only the data format matters here. The
        // converter's output format has to match the single two-channel buffer that the packet
        // callback offers.
        if (id == media::kAudioFileStreamPropertyDataFormat) {
            au::StreamDescription format;
            uint32_t size = sizeof format;
            stream->getProperty(id, &size, &format);
            media::AudioConverter::create(format, au::StreamDescription::float32(44100, 2, true), p.converter);
        }
    }
    static void packets(void* self, uint32_t bytes, uint32_t count, const void* data,
                        const media::PacketDescription* descriptions) {
        auto& p = *static_cast<Pipeline*>(self);
        Batch batch{data, bytes, count, descriptions, false};
        au::BufferList list(1);
        list[0] = {2, static_cast<uint32_t>(p.out.size() * sizeof(float)), p.out.data()};
        // Asks for the full two seconds so that the batch, not the output space, normally ends the
        // conversion. At 128 kbit/s, for example, 2,048 bytes hold only 0.128 seconds, or about
        // 5,645 frames.
        uint32_t frames = 88200;
        p.converter->fillComplexBuffer(&supply, &batch, &frames, &list, nullptr);
        benchmark::DoNotOptimize(p.out[0]);
    }
};

void stream(benchmark::State& state, const std::string& container, uint32_t hint) {
    std::ifstream in(Fixtures::shared().tone(container), std::ios::binary);
    // The whole file is read into memory first, so no disk access falls into the timing.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    for (auto _ : state) {
        // Each iteration starts with a new parser and no converter, as a new stream would. The
        // callbacks receive this object's address, so it must stay in place while bytes are
        // parsed.
        Pipeline pipeline;
        media::AudioFileStream::open(&pipeline, &Pipeline::property, &Pipeline::packets, hint, pipeline.parser);
        for (size_t at = 0; at < bytes.size(); at += 2048) {
            // The last piece may be shorter: 5,000 bytes are passed as 2,048, 2,048 and 904.
            pipeline.parser->parseBytes(static_cast<uint32_t>(std::min<size_t>(2048, bytes.size() - at)),
                                        bytes.data() + at, 0);
        }
    }
    state.counters["x_real_time"] =
        benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_StreamMP3(benchmark::State& state) {
    stream(state, "mp3", media::kAudioFileMP3Type);
}
void BM_StreamADTS(benchmark::State& state) {
    stream(state, "adts", media::kAudioFileAAC_ADTSType);
}
BENCHMARK(BM_StreamMP3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamADTS)->Unit(benchmark::kMillisecond);

// Title, album, artist and duration of 1,000 files (copies of four fixtures), as a library import reads them.
void BM_MetadataOf1000Files(benchmark::State& state) {
    std::vector<std::string> paths;
    const std::vector<std::string> kinds = {"mp3", "ipod", "flac", "wav"};
    for (int i = 0; i < 1000; ++i) {
        const std::string& source = Fixtures::shared().tone(kinds[static_cast<size_t>(i) % kinds.size()]);
        const std::string copy = Fixtures::shared().path("copy" + std::to_string(i) + "." + kinds[i % 4]);
        // The benchmark library may call this function several times while it settles on an
        // iteration count. Copies from an earlier call are reused, as copy_file would fail on an
        // existing target.
        if (!std::filesystem::exists(copy)) {
            std::filesystem::copy_file(source, copy);
        }
        paths.push_back(copy);
    }
    for (auto _ : state) {
        for (const std::string& path : paths) {
            // A new asset is made for each path, so nothing held in an earlier asset object can
            // answer. The metadata is loaded before the title and duration are read.
            auto asset = media::Asset::assetWithURL(fnd::Url::fileURLWithPath(path));
            asset->loadMetadataNow();
            benchmark::DoNotOptimize(asset->title());
            benchmark::DoNotOptimize(asset->durationSeconds());
        }
    }
}
// One iteration covers all 1,000 files, so a result in milliseconds reads directly as microseconds
// per file.
BENCHMARK(BM_MetadataOf1000Files)->Unit(benchmark::kMillisecond);

// The file-player unit's render of 512 frames at 48 kHz from a 44.1 kHz file: the ring copy the render thread
// does, with the worker converting ahead.
void BM_FilePlayerRender512(benchmark::State& state) {
    // The units must be registered before one can be instantiated by its description.
    media::registerMediaUnits();
    std::unique_ptr<au::AudioUnit> unit;
    au::Component::instantiate(media::FilePlayerUnit::kDescription, unit);
    auto* player = static_cast<media::FilePlayerUnit*>(unit.get());
    // The output format is set before the unit is initialised, and the buffer rendered into below
    // uses the same 48 kHz stereo format.
    unit->setStreamFormat(au::kScopeOutput, 0, au::StreamDescription::float32(48000, 2));
    unit->initialize();
    std::unique_ptr<media::AudioFile> file;
    media::AudioFile::openURL(fnd::Url::fileURLWithPath(Fixtures::shared().tone("flac")), 0, file);
    media::AudioFile* handle = file.get();
    // The property takes an array of file handles, so the address and size passed are those of the
    // pointer variable, not of the file.
    unit->setProperty(media::kPropertyScheduledFileIDs, au::kScopeGlobal, 0, &handle, sizeof handle);
    media::ScheduledAudioFileRegion region;
    region.audioFile = handle;
    // Counted in frames of the file at 44.1 kHz, not of the output: 30 x 44,100 = 1,323,000. The
    // loop count lets rendering go on far beyond one pass of the file.
    region.framesToPlay = static_cast<uint32_t>(kSeconds * 44100);
    region.loopCount = 1000;
    // The region comes after the file it refers to has been scheduled, and the start time comes
    // last, once the unit has been primed.
    unit->setPropertyValue(media::kPropertyScheduledFileRegion, au::kScopeGlobal, 0, region);
    unit->setPropertyValue(media::kPropertyScheduledFilePrime, au::kScopeGlobal, 0, uint32_t{0});
    unit->setPropertyValue(media::kPropertyScheduleStartTimeStamp, au::kScopeGlobal, 0,
                           media::FullTimeStamp::withSampleTime(-1));
    au::BufferListStorage storage(au::StreamDescription::float32(48000, 2), 512);
    double sampleTime = 0;
    int64_t blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The wait comes before blocks 0, 64, 128 and so on. Between two waits 64 x 512 = 32,768
        // frames are rendered, about 0.68 seconds at 48 kHz, which the ring has to cover together
        // with the worker.
        if (blocks++ % 64 == 0) {
            player->waitUntilBuffered(); // the worker keeps ahead; only the render is timed
        }
        state.ResumeTiming();
        au::BufferList& list = storage.prepare(512);
        const auto stamp = au::TimeStamp::withSampleTime(sampleTime);
        uint32_t flags = 0;
        unit->render(&flags, &stamp, 0, 512, &list);
        // Time stamps follow each other without a gap, 0, 512, 1,024, so the unit sees one
        // continuous playback.
        sampleTime += 512;
        benchmark::DoNotOptimize(list.floats(0)[0]);
    }
}
BENCHMARK(BM_FilePlayerRender512);

} // namespace
