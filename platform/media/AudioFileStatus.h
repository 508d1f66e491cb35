#pragma once

#include "platform/audio/units/FourCC.h"
#include "platform/audio/units/Status.h"

#include <cstdint>

namespace media {

using au::OSStatus;

// The platform's audio-file status codes, as callers above test them.
constexpr OSStatus kAudioFileUnspecifiedError = static_cast<OSStatus>(au::fourcc("wht?"));
constexpr OSStatus kAudioFileUnsupportedFileTypeError = static_cast<OSStatus>(au::fourcc("typ?"));
constexpr OSStatus kAudioFileUnsupportedDataFormatError = static_cast<OSStatus>(au::fourcc("fmt?"));
constexpr OSStatus kAudioFileUnsupportedPropertyError = static_cast<OSStatus>(au::fourcc("pty?"));
constexpr OSStatus kAudioFileBadPropertySizeError = static_cast<OSStatus>(au::fourcc("!siz"));
constexpr OSStatus kAudioFilePermissionsError = static_cast<OSStatus>(au::fourcc("prm?"));
constexpr OSStatus kAudioFileInvalidPacketOffsetError = static_cast<OSStatus>(au::fourcc("pck?"));
constexpr OSStatus kAudioFileInvalidFileError = static_cast<OSStatus>(au::fourcc("dta?"));
constexpr OSStatus kAudioFileOperationNotSupportedError = 0x6F703F3F; // 'op??'
constexpr OSStatus kAudioFileNotOpenError = -38;
constexpr OSStatus kAudioFileEndOfFileError = -39;
constexpr OSStatus kAudioFilePositionError = -40;
constexpr OSStatus kAudioFileFileNotFoundError = -43;

// Audio file types (type hints and the types a file is written as).
constexpr uint32_t kAudioFileWAVEType = au::fourcc("WAVE");
constexpr uint32_t kAudioFileAIFFType = au::fourcc("AIFF");
constexpr uint32_t kAudioFileAIFCType = au::fourcc("AIFC");
constexpr uint32_t kAudioFileCAFType = au::fourcc("caff");
constexpr uint32_t kAudioFileFLACType = au::fourcc("flac");
constexpr uint32_t kAudioFileMP3Type = au::fourcc("MPG3");
constexpr uint32_t kAudioFileM4AType = au::fourcc("m4af");
constexpr uint32_t kAudioFileMPEG4Type = au::fourcc("mp4f");
constexpr uint32_t kAudioFileAAC_ADTSType = au::fourcc("adts");
constexpr uint32_t kAudioFileAC3Type = au::fourcc("ac-3");
constexpr uint32_t kAudioFile3GPType = au::fourcc("3gpp");
constexpr uint32_t kAudioFile3GP2Type = au::fourcc("3gp2");

// Data formats of compressed files.
constexpr uint32_t kAudioFormatMPEGLayer3 = au::fourcc(".mp3");
constexpr uint32_t kAudioFormatMPEGLayer2 = au::fourcc(".mp2");
constexpr uint32_t kAudioFormatMPEG4AAC = au::fourcc("aac ");
constexpr uint32_t kAudioFormatMPEG4AAC_HE = au::fourcc("aach");
constexpr uint32_t kAudioFormatMPEG4AAC_HE_V2 = au::fourcc("aacp");
constexpr uint32_t kAudioFormatAC3 = au::fourcc("ac-3");
constexpr uint32_t kAudioFormatEnhancedAC3 = au::fourcc("ec-3");
constexpr uint32_t kAudioFormatFLAC = au::fourcc("flac");
constexpr uint32_t kAudioFormatAppleLossless = au::fourcc("alac");
constexpr uint32_t kAudioFormatOpus = au::fourcc("opus");
constexpr uint32_t kAudioFormatVorbis = au::fourcc("vorb");

// Limits on what outside files may make us hold, so that a damaged or hostile file fails instead of exhausting
// memory: one packet, the packets indexed for one file, and channels.
constexpr uint32_t kMaximumPacketBytes = 1u << 20;
constexpr uint64_t kMaximumIndexedPackets = 1u << 24;
constexpr uint32_t kMaximumChannels = 64;

} // namespace media
