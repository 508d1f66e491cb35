#pragma once

// Linear volume ramps for crossfades, without clamping.
class LTFadeUtility {
public:
    LTFadeUtility() = delete;

    // Maps v from [fromMin, fromMax] onto [toMin, toMax].
    static float findValueFrom(float v, float fromMin, float fromMax, float toMin, float toMax);
    // Maps t from [start, start + fade] onto [0, 1].
    static float fadeInVolumeForMediaTime(float t, float startDuration, float fadeDuration);
    // Maps t from [end - fade, end] onto [1, 0].
    static float fadeOutVolumeForTime(float t, float endDuration, float fadeDuration);
};
