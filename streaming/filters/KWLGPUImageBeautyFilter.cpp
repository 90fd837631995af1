#include "streaming/filters/KWLGPUImageBeautyFilter.h"

#include <GLES2/gl2.h>

#include "platform/media/gl/GPUProcessingContext.h"
#include "platform/media/gl/GPUShaders.h"

const std::string& KWLGPUImageBeautyFilter::fragmentShaderString() {
  static const std::string text = R"(
precision highp float;
varying highp vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
uniform vec2 singleStepOffset;
uniform vec4 params;

const vec3 W = vec3(0.299, 0.587, 0.114);
const mat3 saturateMatrix = mat3(1.1102, -0.0774, -0.0228,
                                 -0.0598, 1.0826, -0.0228,
                                 -0.061, -0.1186, 1.1772);

float greenAt(vec2 offset) {
  return texture2D(inputImageTexture, textureCoordinate + offset * singleStepOffset).g;
}

float hardLight(float x) {
  if (x <= 0.5) return 2.0 * x * x;
  return 1.0 - 2.0 * (1.0 - x) * (1.0 - x);
}

void main() {
  vec3 C = texture2D(inputImageTexture, textureCoordinate).rgb;

  float sum = C.g * 22.0;
  sum += greenAt(vec2(0.0, -10.0)) + greenAt(vec2(0.0, 10.0)) + greenAt(vec2(-10.0, 0.0)) + greenAt(vec2(10.0, 0.0));
  sum += greenAt(vec2(5.0, -8.0)) + greenAt(vec2(5.0, 8.0)) + greenAt(vec2(-5.0, 8.0)) + greenAt(vec2(-5.0, -8.0));
  sum += greenAt(vec2(8.0, -5.0)) + greenAt(vec2(8.0, 5.0)) + greenAt(vec2(-8.0, 5.0)) + greenAt(vec2(-8.0, -5.0));
  sum += 2.0 * (greenAt(vec2(0.0, -6.0)) + greenAt(vec2(0.0, 6.0)) + greenAt(vec2(6.0, 0.0)) + greenAt(vec2(-6.0, 0.0)));
  sum += 2.0 * (greenAt(vec2(-4.0, -4.0)) + greenAt(vec2(-4.0, 4.0)) + greenAt(vec2(4.0, -4.0)) + greenAt(vec2(4.0, 4.0)));
  sum += 3.0 * (greenAt(vec2(-2.0, -2.0)) + greenAt(vec2(-2.0, 2.0)) + greenAt(vec2(2.0, -2.0)) + greenAt(vec2(2.0, 2.0)));
  float blurred = sum / 62.0;

  float h = C.g - blurred + 0.5;
  for (int i = 0; i < 5; i++) h = hardLight(h);

  float L = dot(C, W);
  float a = pow(max(L, 0.0), params.r);

  vec3 S = C + (C - vec3(h)) * a * 0.1;
  S = clamp(pow(max(S, vec3(0.0)), vec3(params.g)), 0.0, 1.0);

  vec3 screen = vec3(1.0) - (vec3(1.0) - S) * (vec3(1.0) - C);
  vec3 lighten = max(S, C);
  vec3 softLight = 2.0 * C * S + C * C - 2.0 * C * C * S;

  vec3 R = mix(C, screen, a);
  R = mix(R, lighten, a);
  R = mix(R, softLight, params.b);

  vec3 T = saturateMatrix * R;
  gl_FragColor = vec4(mix(R, T, params.a), 1.0);
}
)";
  return text;
}

std::array<float, 4> KWLGPUImageBeautyFilter::paramsForBeautyLevel(int level) {
  switch (level) {
    case 2: return {0.8f, 0.9f, 0.2f, 0.2f};
    case 3: return {0.6f, 0.8f, 0.25f, 0.25f};
    case 4: return {0.4f, 0.7f, 0.38f, 0.3f};
    case 5: return {0.33f, 0.63f, 0.4f, 0.35f};
    default: return {1.0f, 1.0f, 0.15f, 0.15f};
  }
}

KWLGPUImageBeautyFilter::KWLGPUImageBeautyFilter()
    : media::GPUFilter(media::kGPUVertexShaderString(), fragmentShaderString()) {
  _inputImageTextureUniform = uniformIndex("inputImageTexture");
  _singleStepOffsetUniform = uniformIndex("singleStepOffset");
  _paramsUniform = uniformIndex("params");
  setSingleStepXOffset(1.0f / 240.0f, 1.0f / 320.0f);
  setBeautyLevel(4);
}

void KWLGPUImageBeautyFilter::setSingleStepXOffset(float x, float y) {
  singleStepOffset_ = {x, y};
  auto& context = media::GPUProcessingContext::sharedImageProcessingContext();
  context.runSynchronously([&] {
    if (!filterProgram()) return;
    context.setContextShaderProgram(filterProgram());
    const int uniform = _singleStepOffsetUniform;
    setAndExecuteUniformStateCallbackAtIndex(uniform, filterProgram(), [uniform, x, y] { glUniform2f(uniform, x, y); });
  });
}

void KWLGPUImageBeautyFilter::setBeautyLevel(int level) {
  params_ = paramsForBeautyLevel(level);
  setFloatVec4(params_, _paramsUniform, filterProgram());
}
