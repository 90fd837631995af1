// One quad: position in clip space, texCoord handed on as vUV.
attribute vec4 position;
attribute vec2 texCoord;
varying highp vec2 vUV;
void main() {
  gl_Position = position;
  vUV = texCoord;
}
