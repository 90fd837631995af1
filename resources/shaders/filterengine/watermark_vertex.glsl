// Two coordinate sets: the picture's (texCoord) and the mark's (texCoord1).
attribute vec4 position;
attribute vec2 texCoord;
attribute vec2 texCoord1;
varying highp vec2 vUV;
varying highp vec2 vMarkUV;
void main() {
  gl_Position = position;
  vUV = texCoord;
  vMarkUV = texCoord1;
}
