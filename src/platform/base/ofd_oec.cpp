/*
 * Provides COFD_OECPlugin's defaulted destructor as an out-of-line definition.
 */
#include <zaz20/ofd_oec.h>

COFD_OECPlugin::~COFD_OECPlugin() = default;
