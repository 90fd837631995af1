#pragma once
// The skin-smoothing filter stage: a high-pass of a 25-point blurred green channel drives a
// screen / lighten / soft-light blend and a saturation step, with strength from one of five
// levels (level 4 is used). The step offset is in texture coordinates, whatever the frame
// size. Construction and setters: any thread (they run on the processing queue).
#include <array>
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

 private:
  int _inputImageTextureUniform = -1;
  int _singleStepOffsetUniform = -1;
  int _paramsUniform = -1;
  std::array<float, 4> params_{};
  std::array<float, 2> singleStepOffset_{};
};
