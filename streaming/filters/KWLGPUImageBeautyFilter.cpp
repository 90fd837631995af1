/*
 * Draws the skin-smoothing stage, with the frame size picking one of two programs. A frame whose
 * output matches the input's size, turned or not, is drawn by renderWithSizedProgram with a
 * program generated for that size and step; the rest go to the base class with the general shader.
 * Both programs share one shader text, of which the generated one replaces only the blur sum. The
 * setters run on the processing queue and leave their values in queueStep_ and queueParams_, which
 * the sized draw reads there.
 */
#include "streaming/filters/KWLGPUImageBeautyFilter.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "platform/media/CPUBeautyFilter.h"
#include "platform/media/gl/GLProgram.h"
#include "platform/media/gl/GPUFramebuffer.h"
#include "platform/media/gl/GPUFramebufferCache.h"
#include "platform/media/gl/GPUProcessingContext.h"
#include "platform/media/gl/GPUShaders.h"

namespace {

// This line and the next constant must match the shader text below character for character. They
// mark the part that fragmentShaderStringForSize replaces; if either is not found it returns an
// empty string and no sized program is built.
constexpr const char* kBlurStart = "  float sum = C.g * 22.0;";
constexpr const char* kBlurEnd = "  float blurred = sum / 62.0;";

// A GLSL ES 1.00 float literal (which must have a point: "2" would be an integer).
std::string floatLiteral(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", value);
  std::string out = text;
  // An exponent also makes a valid float literal, so "1e-05" stays as it is while "2" becomes
  // "2.0".
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

}  // namespace

// The centre weighs 22, twelve taps weigh 1, eight weigh 2 and four weigh 3: 22 + 12 + 16 + 12 =
// 62, the divisor. An even area therefore gives blurred equal to C.g and h = 0.5, which hardLight
// maps to itself on all five rounds. Changing a tap means changing the divisor and
// CPUBeautyFilter::taps() as well.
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

// In shader order: the exponent applied to luminance to get the blend strength, the exponent
// applied to the smoothed colour, the soft-light share and the saturation share. A smaller first
// value strengthens the blend: luminance 0.25 gives 0.25 at level 1 but about 0.57 at level 4,
// whose exponent is 0.4.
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
  // The setters use the uniform indexes, so those are looked up first. With this step a tap at 10
  // lies 10/240 of the width away, which is 45 texels in an input 1080 wide.
  setSingleStepXOffset(1.0f / 240.0f, 1.0f / 320.0f);
  setBeautyLevel(4);
}

void KWLGPUImageBeautyFilter::setSingleStepXOffset(float x, float y) {
  singleStepOffset_ = {x, y};
  auto& context = media::GPUProcessingContext::sharedImageProcessingContext();
  context.runSynchronously([&] {
    // Stored before the program check, so the sized program gets the step even when the general
    // program is absent.
    queueStep_ = {x, y};
    if (!filterProgram()) return;
    context.setContextShaderProgram(filterProgram());
    const int uniform = _singleStepOffsetUniform;
    // The lambda copies its values, so it holds no reference to this call's locals.
    setAndExecuteUniformStateCallbackAtIndex(uniform, filterProgram(), [uniform, x, y] { glUniform2f(uniform, x, y); });
  });
}

// The level is needed twice: queueParams_ is uploaded with each sized draw, while setFloatVec4
// serves the general program. A new level does not rebuild the sized program; a new step does,
// being part of its key.
void KWLGPUImageBeautyFilter::setBeautyLevel(int level) {
  params_ = paramsForBeautyLevel(level);
  const auto params = params_;
  media::GPUProcessingContext::sharedImageProcessingContext().runSynchronously([&] { queueParams_ = params; });
  setFloatVec4(params, _paramsUniform, filterProgram());
}

std::string KWLGPUImageBeautyFilter::fragmentShaderStringForSize(int width, int height, std::array<float, 2> step) {
  if (width <= 0 || height <= 0) return {};
  // Texel offset -> weight in the sum, over every tap's bilinear read.
  std::map<std::pair<int, int>, double> weights;
  // The taps of fragmentShaderString(), which the processor's filter reads too.
  for (const auto& tap : media::CPUBeautyFilter::taps()) {
    // Each axis gives a whole texel offset and the fraction towards the next texel.
    const auto [x0, fx] = media::CPUBeautyFilter::tapOffset(tap.u, step[0], width);
    const auto [y0, fy] = media::CPUBeautyFilter::tapOffset(tap.v, step[1], height);
    // The four shares add up to the tap's weight. With weight 2, fx 0.25 and fy 0.5 they are 0.75,
    // 0.25, 0.75 and 0.25. Taps that touch the same texel add to one entry, which saves reads.
    weights[{x0, y0}] += tap.weight * (1 - fx) * (1 - fy);
    if (fx > 0) weights[{x0 + 1, y0}] += tap.weight * fx * (1 - fy);
    if (fy > 0) weights[{x0, y0 + 1}] += tap.weight * (1 - fx) * fy;
    if (fx > 0 && fy > 0) weights[{x0 + 1, y0 + 1}] += tap.weight * fx * fy;
  }
  std::string blur = std::string(kBlurStart) + "\n";
  for (const auto& [at, weight] : weights) {
    if (weight == 0) continue;
    // Offsets go back from texels to texture coordinates: 45 texels of 1080 become 0.0416666667.
    blur += "  sum += " + floatLiteral(weight) + " * texture2D(inputImageTexture, textureCoordinate + vec2(" +
            floatLiteral(double(at.first) / width) + ", " + floatLiteral(double(at.second) / height) + ")).g;\n";
  }
  const std::string& text = fragmentShaderString();
  const auto begin = text.find(kBlurStart), end = text.find(kBlurEnd);
  if (begin == std::string::npos || end == std::string::npos) return {};
  // The tail starts at the division by 62, so everything after the sum is the same in both
  // programs.
  return text.substr(0, begin) + blur + text.substr(end);
}

void KWLGPUImageBeautyFilter::renderToTextureWithVertices(const float* vertices, const float* textureCoordinates) {
  // The fallback needs the input framebuffer still in place, so renderWithSizedProgram may return
  // false only before it takes it.
  if (!renderWithSizedProgram(vertices, textureCoordinates)) {
    media::GPUFilter::renderToTextureWithVertices(vertices, textureCoordinates);
  }
}

bool KWLGPUImageBeautyFilter::renderWithSizedProgram(const float* vertices, const float* textureCoordinates) {
  if (!firstInputFramebuffer_ || !program_ || firstInputFramebuffer_->texture() == 0) return false;
  const int width = firstInputFramebuffer_->size().pixelWidth(), height = firstInputFramebuffer_->size().pixelHeight();
  const media::GPUSize outputSize = sizeOfFBO();
  // A quarter turn swaps the sides: a 1080x1920 input then needs a 1920x1080 output to keep one
  // output pixel per input texel.
  const bool turned = media::rotationSwapsWidthAndHeight(inputRotation_);
  if (width <= 0 || height <= 0 || outputSize.pixelWidth() != (turned ? height : width) ||
      outputSize.pixelHeight() != (turned ? width : height)) {
    return false;
  }
  auto& context = media::GPUProcessingContext::sharedImageProcessingContext();
  if (!context.useAsCurrentContext()) return false;
  char key[96];
  std::snprintf(key, sizeof key, "%dx%d %.9g %.9g", width, height, double(queueStep_[0]), double(queueStep_[1]));
  if (sizedProgramKey_ != key) {
    // The key is stored before the build, so a size whose program fails is not tried again on
    // every frame. The old program is dropped too, since its offsets fit only the old size.
    sizedProgramKey_ = key;
    sizedProgram_.reset();
    const std::string text = fragmentShaderStringForSize(width, height, queueStep_);
    if (!text.empty()) {
      auto program = context.programForVertexShaderString(media::kGPUVertexShaderString(), text);
      // The context may return a program that is already linked; attributes are added only before
      // linking.
      if (!program->isInitialized()) {
        program->addAttribute("position");
        program->addAttribute("inputTextureCoordinate");
        if (!program->link()) program.reset();
      }
      if (program) {
        sizedProgram_ = std::move(program);
        sizedInputUniform_ = sizedProgram_->uniformIndex("inputImageTexture");
        sizedParamsUniform_ = sizedProgram_->uniformIndex("params");
      }
    }
  }
  if (!sizedProgram_) return false;

  if (!context.setContextShaderProgram(sizedProgram_.get())) return false;
  // From here on the input is taken and the draw has to finish, so no path below returns false.
  auto input = std::move(firstInputFramebuffer_);
  firstInputFramebuffer_.reset();
  auto output = context.framebufferCache().fetchFramebufferForSize(outputSize, outputTextureOptions(), false);
  setOutputFramebuffer(output);
  output->activateFramebuffer();
  // Every pixel is drawn and nothing blends, so the output is not cleared first.
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, input->texture());
  // The program reads texel centres: nearest for this draw, the input's own filtering after.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // The sampler gets 2 to match GL_TEXTURE2, where the input is bound.
  glUniform1i(sizedInputUniform_, 2);
  glUniform4fv(sizedParamsUniform_, 1, queueParams_.data());
  // Positions must be at attribute 0 and texture coordinates at 1. Both arrays are read from the
  // caller's memory and must stay valid until the draw call.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, vertices);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, textureCoordinates);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // Filtering belongs to the texture, not to the program, so it is put back before the unlock lets
  // the framebuffer be reused.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(input->textureOptions().minFilter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(input->textureOptions().magFilter));
  input->unlock();
  countRenderedFrame();
  sizedFrames_.fetch_add(1);
  return true;
}
