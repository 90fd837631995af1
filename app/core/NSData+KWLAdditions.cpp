/*
 * Turns raw bytes into Base64 text by passing them to the shared encoder.
 */
#include "app/core/NSData+KWLAdditions.h"

#include "platform/foundation/Base64.h"

std::string kwl_base64(std::string_view bytes) { return foundation::base64Encode(bytes); }
