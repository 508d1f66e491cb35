/*
 * Opens FFmpeg's shared libraries at run time and defines functions under FFmpeg's own names that
 * pass each call on to the address found there, so the rest of the program can call FFmpeg as
 * usual without being linked to it. One macro list is expanded three times: into an enum of
 * indexes, a table of symbol names and the forwarders. The three stay in step because they come
 * from that list. A forwarder asks function() for its address by index, which goes to the same
 * process-wide loader that load() uses.
 */
#include "platform/media/FFmpegLibrary.h"

#include "platform/foundation/SharedLibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/macros.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cerrno>
#include <iterator>
#include <type_traits>

namespace media {
namespace {

// The values are positions in the list of library files in libraries(), so the two must keep the
// same order: Codec is 2, and libavcodec is the third entry there. The enum is unscoped so that a
// value converts to the plain index the symbol table holds.
enum Library : size_t { Util, Resample, Codec, Format };

// Every FFmpeg function this folder calls: (library, result, name, parameters, arguments). The forwarders below
// redeclare each one, so a signature that drifts from FFmpeg's headers fails to compile, and one missing from the
// list fails to link the program.
// clang-format off
#define ORVO_FFMPEG_FUNCTIONS(X)                                                                                       \
    X(Util, void, av_log_set_level, (int level), (level))                                                              \
    X(Util, void*, av_malloc, (size_t size), (size))                                                                   \
    X(Util, void*, av_mallocz, (size_t size), (size))                                                                  \
    X(Util, void, av_freep, (void* ptr), (ptr))                                                                        \
    X(Util, char*, av_strdup, (const char* s), (s))                                                                    \
    X(Util, int64_t, av_rescale_q, (int64_t a, AVRational bq, AVRational cq), (a, bq, cq))                             \
    X(Util, AVDictionaryEntry*, av_dict_get,                                                                           \
      (const AVDictionary* m, const char* key, const AVDictionaryEntry* prev, int flags), (m, key, prev, flags))       \
    X(Util, int, av_dict_set, (AVDictionary** pm, const char* key, const char* value, int flags),                     \
      (pm, key, value, flags))                                                                                         \
    X(Util, void, av_dict_free, (AVDictionary** m), (m))                                                              \
    X(Util, int, av_dict_copy, (AVDictionary** dst, const AVDictionary* src, int flags), (dst, src, flags))           \
    X(Util, AVFrame*, av_frame_alloc, (void), ())                                                                      \
    X(Util, void, av_frame_free, (AVFrame** frame), (frame))                                                          \
    X(Util, void, av_frame_unref, (AVFrame* frame), (frame))                                                          \
    X(Util, void, av_channel_layout_default, (AVChannelLayout* layout, int channels), (layout, channels))             \
    X(Util, void, av_channel_layout_uninit, (AVChannelLayout* layout), (layout))                                      \
    X(Util, int, av_channel_layout_copy, (AVChannelLayout* dst, const AVChannelLayout* src), (dst, src))              \
    X(Util, int, av_channel_layout_compare, (const AVChannelLayout* a, const AVChannelLayout* b), (a, b))              \
    X(Util, enum AVChannel, av_channel_layout_channel_from_index, (const AVChannelLayout* layout, unsigned idx),       \
      (layout, idx))                                                                                                   \
    X(Util, int, av_channel_layout_index_from_channel, (const AVChannelLayout* layout, enum AVChannel channel),        \
      (layout, channel))                                                                                               \
    X(Util, int, av_opt_get_int, (void* obj, const char* name, int flags, int64_t* out), (obj, name, flags, out))      \
    X(Util, int, av_opt_get_sample_fmt, (void* obj, const char* name, int flags, enum AVSampleFormat* out),            \
      (obj, name, flags, out))                                                                                         \
    X(Util, int, av_opt_get_chlayout, (void* obj, const char* name, int flags, AVChannelLayout* out),                  \
      (obj, name, flags, out))                                                                                         \
    X(Resample, int, swr_alloc_set_opts2,                                                                              \
      (SwrContext** ps, AVChannelLayout* outLayout, enum AVSampleFormat outFormat, int outRate,                      \
       AVChannelLayout* inLayout, enum AVSampleFormat inFormat, int inRate, int logOffset, void* logContext),          \
      (ps, outLayout, outFormat, outRate, inLayout, inFormat, inRate, logOffset, logContext))                          \
    X(Resample, int, swr_init, (SwrContext* s), (s))                                                                  \
    X(Resample, int, swr_set_matrix, (SwrContext* s, const double* matrix, int stride), (s, matrix, stride))          \
    X(Resample, int, swr_is_initialized, (SwrContext* s), (s))                                                        \
    X(Resample, void, swr_free, (SwrContext** s), (s))                                                                \
    X(Resample, int, swr_get_out_samples, (SwrContext* s, int inSamples), (s, inSamples))                             \
    X(Resample, int, swr_convert, (SwrContext* s, uint8_t** out, int outCount, const uint8_t** in, int inCount),     \
      (s, out, outCount, in, inCount))                                                                                 \
    X(Codec, AVPacket*, av_packet_alloc, (void), ())                                                                   \
    X(Codec, void, av_packet_free, (AVPacket** packet), (packet))                                                     \
    X(Codec, void, av_packet_unref, (AVPacket* packet), (packet))                                                     \
    X(Codec, int, av_new_packet, (AVPacket* packet, int size), (packet, size))                                        \
    X(Codec, int, av_get_bits_per_sample, (enum AVCodecID id), (id))                                                   \
    X(Codec, const AVCodec*, avcodec_find_decoder, (enum AVCodecID id), (id))                                          \
    X(Codec, const AVCodecDescriptor*, avcodec_descriptor_get, (enum AVCodecID id), (id))                              \
    X(Codec, AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec))                                 \
    X(Codec, void, avcodec_free_context, (AVCodecContext** context), (context))                                       \
    X(Codec, int, avcodec_parameters_to_context, (AVCodecContext* context, const AVCodecParameters* parameters),      \
      (context, parameters))                                                                                           \
    X(Codec, int, avcodec_open2, (AVCodecContext* context, const AVCodec* codec, AVDictionary** options),             \
      (context, codec, options))                                                                                       \
    X(Codec, int, avcodec_send_packet, (AVCodecContext* context, const AVPacket* packet), (context, packet))          \
    X(Codec, int, avcodec_receive_frame, (AVCodecContext* context, AVFrame* frame), (context, frame))                \
    X(Codec, void, avcodec_flush_buffers, (AVCodecContext* context), (context))                                       \
    X(Format, AVFormatContext*, avformat_alloc_context, (void), ())                                                    \
    X(Format, void, avformat_free_context, (AVFormatContext* s), (s))                                                 \
    X(Format, int, avformat_open_input,                                                                                \
      (AVFormatContext** ps, const char* url, const AVInputFormat* format, AVDictionary** options),                   \
      (ps, url, format, options))                                                                                      \
    X(Format, void, avformat_close_input, (AVFormatContext** s), (s))                                                 \
    X(Format, const AVInputFormat*, av_find_input_format, (const char* name), (name))                                 \
    X(Format, int, avformat_find_stream_info, (AVFormatContext* s, AVDictionary** options), (s, options))            \
    X(Format, int, av_find_best_stream,                                                                                \
      (AVFormatContext* s, enum AVMediaType type, int wanted, int related, const AVCodec** decoder, int flags),       \
      (s, type, wanted, related, decoder, flags))                                                                      \
    X(Format, int, av_read_frame, (AVFormatContext* s, AVPacket* packet), (s, packet))                               \
    X(Format, int, av_seek_frame, (AVFormatContext* s, int stream, int64_t timestamp, int flags),                     \
      (s, stream, timestamp, flags))                                                                                   \
    X(Format, int, avformat_seek_file,                                                                                 \
      (AVFormatContext* s, int stream, int64_t minTs, int64_t ts, int64_t maxTs, int flags),                          \
      (s, stream, minTs, ts, maxTs, flags))                                                                            \
    X(Format, int, avformat_index_get_entries_count, (const AVStream* stream), (stream))                               \
    X(Format, const AVIndexEntry*, avformat_index_get_entry, (AVStream* stream, int index), (stream, index))          \
    X(Format, AVIOContext*, avio_alloc_context,                                                                        \
      (unsigned char* buffer, int size, int writable, void* opaque, int (*read)(void*, uint8_t*, int),                 \
       int (*write)(void*, uint8_t*, int), int64_t (*seek)(void*, int64_t, int)),                                      \
      (buffer, size, writable, opaque, read, write, seek))                                                             \
    X(Format, void, avio_context_free, (AVIOContext** s), (s))
// clang-format on

#define ORVO_FFMPEG_INDEX(library, result, name, parameters, arguments) k_##name,
// Numbers the functions in list order: k_av_log_set_level is 0, k_av_malloc is 1, and
// kFunctionCount, coming last, equals the number of entries. The numbers shift when an entry is
// inserted, which does no harm because the symbol table is generated from the same list.
enum Function : size_t { ORVO_FFMPEG_FUNCTIONS(ORVO_FFMPEG_INDEX) kFunctionCount };

// Pairs the library's index with the function's name as text; the entry for av_malloc becomes
// {Util, "av_malloc"}. FFmpeg's functions have C linkage, so the plain name is also the symbol's
// name. The parameter lists in the entries stand in parentheses so that their commas do not split
// them into further macro arguments.
#define ORVO_FFMPEG_SYMBOL(library, result, name, parameters, arguments) {library, #name},
constexpr fnd::SharedLibrary::Symbol kFunctions[] = {ORVO_FFMPEG_FUNCTIONS(ORVO_FFMPEG_SYMBOL)};

// The sonames of the major versions the headers describe, in dependency order. Once open, FFmpeg's own logging is
// quieted (straight through the addresses: a forwarder would wait on this very load).
fnd::SharedLibrary& libraries() {
    // The static reference is set up on the first call, once even when several threads arrive
    // together, and later calls get the same loader. AV_STRINGIFY expands the version macro before
    // quoting it, so with a major version of 60 the codec entry reads "libavcodec.so.60". The
    // major version has to match the headers, because structures such as AVPacket and AVFrame are
    // read directly and their layout may change between major versions.
    static fnd::SharedLibrary& shared = fnd::SharedLibrary::forProcess(
        "media", FFmpegLibrary::kUnavailablePrefix,
        {
            {"libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR)},
            {"libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR)},
            {"libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR)},
            {"libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)},
        },
        {std::begin(kFunctions), std::end(kFunctions)}, [](const std::vector<void*>& addresses) {
            // The addresses come in the order of kFunctions, so the enum serves as the index.
            // decltype takes the function's type from FFmpeg's header without calling the
            // forwarder of that name.
            reinterpret_cast<decltype(&::av_log_set_level)>(addresses[k_av_log_set_level])(AV_LOG_QUIET);
        });
    return shared;
}

// What a forwarder answers should FFmpeg be missing and a caller not have asked load() first: FFmpeg's own
// failure values, so that the caller takes its error path instead of crashing.
template <class Result> Result unavailableResult() {
    // The branches have to be "if constexpr": with a plain "if" they would all be compiled for
    // each result type, and nullptr, for one, does not convert to int.
    if constexpr (std::is_void_v<Result>) {
        return;
    } else if constexpr (std::is_pointer_v<Result>) {
        // Allocators and lookups such as av_packet_alloc and avcodec_find_decoder report failure
        // this way, so a caller's null check covers a missing library too.
        return nullptr;
    } else {
        // AVERROR negates the errno value, so with ENOSYS at 38, as on Linux, the result is -38,
        // and a caller that tests for a value below zero sees a failure. The cast is there for
        // results of an enum type, such as enum AVChannel, to which an int does not convert by
        // itself.
        return static_cast<Result>(AVERROR(ENOSYS));
    }
}

} // namespace

// Goes through the same loader as the forwarders, so the outcome a caller sees here is the one
// their calls meet as well. The result is a reference to a string held by the loader, not a copy.
const std::string& FFmpegLibrary::load() {
    return libraries().load();
}

// The index is one of the k_ values above. It is passed as a plain number because that enum is
// local to this source file, so an index makes sense only together with the list it was built
// from.
void* FFmpegLibrary::function(size_t index) {
    return libraries().symbol(index);
}

// Opens the libraries it is given and puts the result in the caller's handles, apart from the
// process-wide loader: neither the symbol table nor the step that quiets the logging is involved.
// Errors carry the same prefix as those of the real load.
std::string FFmpegLibrary::openLibraries(const std::vector<std::string>& names, std::vector<void*>& handles) {
    // The loader wants a list of names for each library, so each name is wrapped in a list of its
    // own: {"a", "b"} becomes {{"a"}, {"b"}}. The order is kept, which matters when one library
    // depends on another. Inside this function the local hides libraries().
    std::vector<std::vector<std::string>> libraries;
    for (const std::string& name : names) {
        libraries.push_back({name});
    }
    return fnd::SharedLibrary::openLibraries(kUnavailablePrefix, libraries, handles);
}

} // namespace media

// Expanded outside the namespace, hence the media:: in front of the names; those in the unnamed
// namespace above can be reached that way within this source file. The index and the fallback come
// from the same entry, so for av_read_frame they are k_av_read_frame and unavailableResult<int>().
#define ORVO_FFMPEG_FORWARD(library, result, name, parameters, arguments)                                              \
    ORVO_SHARED_LIBRARY_FORWARDER(media::FFmpegLibrary::function(media::k_##name), media::unavailableResult<result>(), \
                                  result, name, parameters, arguments)
// Defines the forwarders at global scope, where FFmpeg's headers declare these functions. Having
// been declared extern "C" there, they keep C linkage, and calls to them from other source files
// link to these definitions. To use a further FFmpeg function, add one entry to the list; the
// enum, the table and the forwarder follow from it. Its parameters have to be written out by name,
// so a function with variable arguments does not fit.
ORVO_FFMPEG_FUNCTIONS(ORVO_FFMPEG_FORWARD)
