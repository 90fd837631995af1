#pragma once
// The pipeline's standard program texts (GLSL ES 1.00). Any thread.
#include <string>

namespace media {

// Passes "position" and "inputTextureCoordinate" on (the latter as textureCoordinate).
const std::string& kGPUVertexShaderString();
// Draws "inputImageTexture" unchanged.
const std::string& kGPUPassthroughFragmentShaderString();
// Draws "inputImageTexture" with red and blue swapped, so that an RGBA read-back gives BGRA.
const std::string& kGPUColorSwizzlingFragmentShaderString();

}  // namespace media
