#pragma once
// The skin-smoothing filter stage: a high-pass of a 25-point blurred green channel drives a
// screen / lighten / soft-light blend and a saturation step, with strength from one of five
// levels (level 4 is used). The step offset is in texture coordinates, whatever the frame
// size. Construction and setters: any thread (they run on the processing queue).
//
// Rendering: every output pixel sits on an input texel (the output has the input's size,
// turned or not), so each blur tap falls at the same fraction of a texel everywhere and
// its bilinear read is a fixed blend of at most four texels, fewer where a fraction is 0.
// For each input size the stage writes that blend out as a program that reads those
// texels nearest, merged across taps: the same sum, without the bilinear reads that cost
// a software rasteriser most. An output of another size, or a program that does not link,
// takes the single pass of fragmentShaderString().
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/media/gl/GPUFilter.h"

class KWLGPUImageBeautyFilter : public media::GPUFilter {
 public:
  KWLGPUImageBeautyFilter();

  void setSingleStepXOffset(float x, float y);
  void setBeautyLevel(int level);

  // "params" for a level: (p1, p2, p3, p4); levels other than 1-5 give level 1's.
  static std::array<float, 4> paramsForBeautyLevel(int level);
  // The fragment program (GLSL ES 1.00, high precision).
  static const std::string& fragmentShaderString();

  std::array<float, 4> params() const { return params_; }
  std::array<float, 2> singleStepOffset() const { return singleStepOffset_; }
  int inputImageTextureUniform() const { return _inputImageTextureUniform; }
  int singleStepOffsetUniform() const { return _singleStepOffsetUniform; }
  int paramsUniform() const { return _paramsUniform; }
  // Frames drawn by the program for the input size (the rest took the single pass).
  std::int64_t sizedProgramFrameCount() const { return sizedFrames_.load(); }

  // fragmentShaderString() with the blur written out as nearest reads for an input of
  // width x height texels and the given step; empty for an empty size.
  static std::string fragmentShaderStringForSize(int width, int height, std::array<float, 2> step);

 protected:
  void renderToTextureWithVertices(const float* vertices, const float* textureCoordinates) override;

 private:
  // Draws the frame with the program for the input's size; false (having drawn nothing)
  // when it cannot.
  bool renderWithSizedProgram(const float* vertices, const float* textureCoordinates);

  int _inputImageTextureUniform = -1;
  int _singleStepOffsetUniform = -1;
  int _paramsUniform = -1;
  std::array<float, 4> params_{};
  std::array<float, 2> singleStepOffset_{};
  // Processing queue only: the settings as the queue sees them, and the sized program.
  std::array<float, 4> queueParams_{};
  std::array<float, 2> queueStep_{};
  std::shared_ptr<media::GLProgram> sizedProgram_;
  std::string sizedProgramKey_;  // its width, height and step; set also when it failed
  int sizedInputUniform_ = -1, sizedParamsUniform_ = -1;
  std::atomic<std::int64_t> sizedFrames_{0};
};
