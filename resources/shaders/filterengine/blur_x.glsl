// Horizontal 5-tap binomial blur (1 4 6 4 1)/16; the source is sampled zoomed about its centre.
precision highp float;
varying highp vec2 vUV;
uniform sampler2D inputImage;
uniform vec2 imagestep;
uniform float invZoom;
void main() {
  vec2 uv = (vUV - 0.5) * invZoom + 0.5;
  vec2 d = vec2(imagestep.x, 0.0);
  vec4 sum = texture2D(inputImage, uv) * 0.375;
  sum += (texture2D(inputImage, uv - d) + texture2D(inputImage, uv + d)) * 0.25;
  sum += (texture2D(inputImage, uv - 2.0 * d) + texture2D(inputImage, uv + 2.0 * d)) * 0.0625;
  gl_FragColor = sum;
}
