/*
 * Holds the shader texts as statics made on first use. Either fragment text links with the vertex
 * text through textureCoordinate, and GPURawDataOutput looks up attributes and the uniform by
 * name, so a rename must be made there too.
 */
#include "platform/media/gl/GPUShaders.h"

namespace media {

const std::string& kGPUVertexShaderString() {
  static const std::string text = R"(
attribute vec4 position;
attribute vec4 inputTextureCoordinate;
varying vec2 textureCoordinate;
void main() {
  gl_Position = position;
  textureCoordinate = inputTextureCoordinate.xy;
}
)";
  return text;
}

const std::string& kGPUPassthroughFragmentShaderString() {
  static const std::string text = R"(
varying highp vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
void main() {
  gl_FragColor = texture2D(inputImageTexture, textureCoordinate);
}
)";
  return text;
}

const std::string& kGPUColorSwizzlingFragmentShaderString() {
  // A texel of red 10, green 20, blue 30 is written as 30, 20, 10.
  static const std::string text = R"(
varying highp vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
void main() {
  gl_FragColor = texture2D(inputImageTexture, textureCoordinate).bgra;
}
)";
  return text;
}

}  // namespace media
