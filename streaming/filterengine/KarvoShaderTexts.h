#pragma once
// The filter engine's stored shader texts, by role. Ours are plain GLSL ES kept in
// resources/shaders/filterengine/ and built into the program; KarvoFilterGenerator::tShader
// turns a stored text into source. Any thread; the table never changes.
#include <string>

namespace karvo_shaders {

// The stored text of a role ("vertex", "blur_x", "head_shared", "style4", ...); empty for a
// role that has none.
const std::string& text(const std::string& role);

}  // namespace karvo_shaders
