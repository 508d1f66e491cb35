/*
 * Keys the byte scrambler with this class's pass string and the shared mask.
 */
#include "engine/effects/LTQuickPlay.h"

LTQuickPlay::LTQuickPlay() : OVByteScrambler(kPassString, kProductMask) {}
