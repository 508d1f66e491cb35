#pragma once

namespace media {

// Puts the media layer's units into the component catalogue: the audio-file player ('augn'/'afpl'). Call once at
// start-up, before units are looked up; later calls do nothing. (An explicit call, because the linker drops
// registrations that nothing references.)
void registerMediaUnits();

} // namespace media
