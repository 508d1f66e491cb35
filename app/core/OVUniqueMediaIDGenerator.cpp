/*
 * Builds the generator, which has no state to set up.
 */
#include "app/core/OVUniqueMediaIDGenerator.h"

OVUniqueMediaIDGenerator::OVUniqueMediaIDGenerator() = default;
