// The picture with the mark laid over it by the mark's alpha.
precision highp float;
varying highp vec2 vUV;
varying highp vec2 vMarkUV;
uniform sampler2D original;
uniform sampler2D watermark;
void main() {
  vec4 base = texture2D(original, vUV);
  vec4 mark = texture2D(watermark, vMarkUV);
  gl_FragColor = vec4(mix(base.rgb, mark.rgb, mark.a), 1.0);
}
