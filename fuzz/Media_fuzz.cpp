// Media files and streams come from anywhere: downloads, dropped files, network radio, library exports. Every
// decoder entry point of the media layer takes the input as a file and as pushed bytes; none may crash, hang or
// grow without bound.

// The driver is the one the bounded test in platform/media runs; fuzz programs link the libraries, not their test
// support, so it is compiled in here.
#include "platform/media/testsupport/MediaDriver.cpp"

#include <cstdint>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/orvo-media-fuzz-" + std::to_string(::getpid());
    media::test::driveAllDecoders(data, size, path, static_cast<uint32_t>(size));
    return 0;
}
