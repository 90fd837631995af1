/*
 * The international edition is the fifth variant, told by its bundle identifier.
 */
#include "app/KWLINTLVersion.h"

#include "app/KWLAppKey.h"

bool KWLINTLVersion::isINTLVersion() { return KWLAppKey::isFifth(); }
