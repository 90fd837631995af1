#pragma once
// The skin-smoothing filter on the processor, for machines whose GL renderer is a software
// one: the same arithmetic as the GL program (a high-pass of a 25-point blur of the green
// channel drives a screen / lighten / soft-light blend and a saturation step), over BGRA
// pictures in memory, without the upload and read-back a GL pass needs.
//
// The blur taps sit a fixed fraction of a texel away for a given size and step, so each
// tap's linear read is written out the way the GL stage's sized program does: the green
// channel is blended horizontally once per distinct fraction (at most three planes), and
// each output pixel sums fixed weights of those planes' texels, edges clamped. The planes
// are kept as a ring of rows over a vertical strip of the frame, so the blur's reads stay
// within 512 KB (a core's second-level cache) at a time. The rows are built for the
// baseline processor, AVX2 and AVX-512, chosen when the program loads. pow() is a
// polynomial log2/exp2 within 1.5e-4 (relative) of the library's.
//
// One caller at a time (the owner's queue); the filter keeps its scratch rows between
// frames and allocates only when the size or the step changes.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace media {

class PixelBuffer;

class CPUBeautyFilter {
 public:
  // The blur's taps: offsets in steps and their weights, before the centre's 22 (all add
  // up to 62). The GL stage's sized program reads the same table.
  struct Tap {
    float u, v, weight;
  };
  static const std::array<Tap, 24>& taps();
  // Where a tap `steps` steps of `step` away on an axis of `size` texels reads: it starts at
  // texel `first` from the pixel's own, `second` of the way to the next. Fractions within
  // 1/10000 of a texel are taken as none (the product of the step and size in floating point
  // may miss a whole number by a rounding error).
  static std::pair<int, double> tapOffset(float steps, float step, int size);
  static constexpr float kCentreWeight = 22.0f;
  static constexpr float kWeightSum = 62.0f;

  // `params` as the GL program's uniform (p1 … p4); `step` the offset of one step in
  // texture coordinates (a fraction of the width and of the height).
  CPUBeautyFilter(std::array<float, 4> params, std::array<float, 2> step);

  // Filters `input` into `output` (the same size, BGRA; alpha comes out 255). False, with
  // `output` untouched, when the sizes differ or are empty.
  bool filter(const PixelBuffer& input, PixelBuffer& output);
  // The same over raw rows (stride in bytes); `output` must not overlap `input`.
  bool filter(const std::uint8_t* input, int inputStride, std::uint8_t* output, int outputStride, int width,
              int height);

  std::array<float, 4> params() const { return params_; }
  std::array<float, 2> step() const { return step_; }
  // Texel reads each output pixel sums for the current size (the centre included).
  int termCount() const { return static_cast<int>(terms_.size()); }

 private:
  struct Term {
    int plane;  // index into fractions_
    int dx, dy;
    float weight;  // already divided by the sum of weights
  };
  void plan(int width, int height);
  // The row of `plane` in the ring for source row `sourceRow` (may lie beyond the picture).
  float* ringRow(std::size_t plane, int sourceRow);
  // Fills every plane's ring row for `sourceRow` (clamped to the picture) over the strip
  // starting at column `x0`, with its padding.
  void buildRow(int sourceRow, int x0, const std::uint8_t* input, int inputStride, int width, int height);

  std::array<float, 4> params_;
  std::array<float, 2> step_;
  int planWidth_ = 0, planHeight_ = 0;
  std::vector<float> fractions_;  // of the planes: plane 0 is the green channel itself
  std::vector<Term> terms_;
  int padLeft_ = 0, padRight_ = 0, padTop_ = 0, padBottom_ = 0;
  int ringRows_ = 0, stripWidth_ = 0, rowFloats_ = 0;
  std::vector<float> ring_;     // planes x ringRows_ rows of rowFloats_ (a strip and its padding)
  std::vector<float> blurRow_;  // the blurred green of one output row of a strip
  std::vector<const float*> sources_;  // each term's row for the output row at hand
};

}  // namespace media
