// Links the media library as the player does, without FFmpeg, and reports on standard output whether FFmpeg is
// mapped into the process after what a start does with media and after the first decode of the file it is given:
//   mapped-at-start <0|1>
//   open <status> frames <n>
//   mapped-after-decode <0|1>
#include "platform/audio/units/BufferListStorage.h"
#include "platform/foundation/SharedLibrary.h"
#include "platform/foundation/Url.h"
#include "platform/media/Asset.h"
#include "platform/media/MediaUnits.h"
#include "platform/media/ProcessingFormatFile.h"

#include <cstdio>

namespace {

bool ffmpegMapped() {
    for (const char* library : {"libavutil.so", "libswresample.so", "libavcodec.so", "libavformat.so"}) {
        if (fnd::SharedLibrary::isLoaded(library)) {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <media file>\n", argv[0]);
        return 2;
    }
    const fnd::Url url = fnd::Url::fileURLWithPath(argv[1]);
    media::registerMediaUnits();
    auto asset = media::Asset::assetWithURL(url);
    std::printf("mapped-at-start %d\n", ffmpegMapped() ? 1 : 0);

    std::shared_ptr<media::ProcessingFormatFile> file;
    const au::OSStatus status = media::ProcessingFormatFile::openForReading(url, file);
    uint32_t frames = 0;
    if (status == au::kNoErr) {
        au::BufferListStorage storage(file->processingFormat(), 1024);
        file->read(0, 1024, storage.list(), &frames);
    }
    std::printf("open %d frames %u\n", static_cast<int>(status), frames);
    std::printf("mapped-after-decode %d\n", ffmpegMapped() ? 1 : 0);
    return 0;
}
