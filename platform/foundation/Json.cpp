#include "platform/foundation/Json.h"

// The one instantiation of the JSON class that every other source refers to.
template class nlohmann::basic_json<>;
