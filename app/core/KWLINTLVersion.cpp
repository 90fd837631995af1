#include "app/core/KWLINTLVersion.h"

#include "app/core/KWLAppKey.h"

bool KWLINTLVersion::isINTLVersion() { return KWLAppKey::isFifth(); }
