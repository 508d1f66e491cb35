/*
 * Both fades are findValueFrom with a fixed target range, so fadeDuration must not be zero: it
 * becomes the divisor.
 */
#include "engine/units/LTFadeUtility.h"

float LTFadeUtility::findValueFrom(float v, float fromMin, float fromMax, float toMin, float toMax) {
    return (v - fromMin) * ((toMax - toMin) / (fromMax - fromMin)) + toMin;
}

float LTFadeUtility::fadeInVolumeForMediaTime(float t, float startDuration, float fadeDuration) {
    return findValueFrom(t, startDuration, startDuration + fadeDuration, 0.0f, 1.0f);
}

float LTFadeUtility::fadeOutVolumeForTime(float t, float endDuration, float fadeDuration) {
    // The falling target range gives a negative slope.
    return findValueFrom(t, endDuration - fadeDuration, endDuration, 1.0f, 0.0f);
}
