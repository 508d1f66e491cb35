#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace media::test {

// Runs bytes through every decoder entry point of the layer, as outside data reaches them: the file as an audio
// file (properties, packets), as a processing-format file (reads from a few frames), as an asset (tags, artwork,
// duration), through the stream parser in chunks with the converter behind it, and as a music-library export.
// `path` is where the bytes are written for the file-based entry points. Returns how many packets the parser
// delivered, so that callers can check it stays bounded by the input's size.
size_t driveAllDecoders(const uint8_t* data, size_t size, const std::string& path, uint32_t seed);

} // namespace media::test
