#pragma once
// The whole JSON library, for sources that build or read Values in depth. Headers include
// platform/foundation/Value.h (the forward declarations) instead.
//
// The library's one class is instantiated once for the whole program, in Json.cpp: each
// source that includes this header compiles only the member templates it uses itself,
// which keeps the build fast (the library is large and most sources include it).
#include <nlohmann/json.hpp>

extern template class nlohmann::basic_json<>;
