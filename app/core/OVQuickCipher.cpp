/*
 * Binds the base scrambler to this class's pass string and kProductMask.
 */
#include "app/core/OVQuickCipher.h"

OVQuickCipher::OVQuickCipher() : OVByteScrambler(kPassString, kProductMask) {}
