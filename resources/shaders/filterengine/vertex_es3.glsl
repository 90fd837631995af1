#version 300 es
// One quad: position in clip space, texCoord handed on as vUV.
layout(location = 0) in vec4 position;
layout(location = 3) in vec2 texCoord;
out highp vec2 vUV;
void main() {
  gl_Position = position;
  vUV = texCoord;
}
