// Vertical 5-tap binomial blur (1 4 6 4 1)/16.
precision highp float;
varying highp vec2 vUV;
uniform sampler2D inputImage;
uniform vec2 imagestep;
void main() {
  vec2 d = vec2(0.0, imagestep.y);
  vec4 sum = texture2D(inputImage, vUV) * 0.375;
  sum += (texture2D(inputImage, vUV - d) + texture2D(inputImage, vUV + d)) * 0.25;
  sum += (texture2D(inputImage, vUV - 2.0 * d) + texture2D(inputImage, vUV + 2.0 * d)) * 0.0625;
  gl_FragColor = sum;
}
