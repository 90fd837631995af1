#pragma once
// The filter engine's blur pyramid: up to four stages, each a horizontal then a vertical pass
// into smaller textures (stage 1: w/4 x h then w/4 x h/4; 2: w/6 x h/4, w/6 x h/6; 3: w/8 x h/6,
// w/8 x h/8; 4: w/8 x h/8 twice), sampling 2, 6, 14 and 32 input texels apart. The caller's
// framebuffer is bound. Only on the engine's queue with its context current.
#include <array>

class KarvoStageGaussianBlur {
 public:
  KarvoStageGaussianBlur() = default;
  ~KarvoStageGaussianBlur();
  KarvoStageGaussianBlur(const KarvoStageGaussianBlur&) = delete;
  KarvoStageGaussianBlur& operator=(const KarvoStageGaussianBlur&) = delete;

  // Builds both programs.
  void setupGL();
  // Frees and re-creates the eight textures, empty, for an input of width x height.
  void resizewithWidth(int width, int height);
  // Runs `levels` stages (at most 4) from `sourceTexture`; stage 1 reads it zoomed by `zoom`.
  void processLevel(int levels, unsigned sourceTexture, int width, int height, float zoom, const float* squareVertices,
                    const float* textureVertices);
  void freeTextures();

  unsigned programGaussianX() const { return programGaussianX_; }
  unsigned programGaussianY() const { return programGaussianY_; }
  // Stage k's (1-4) horizontal-pass texture and result texture.
  unsigned levelXGaussianTexture(int k) const { return k >= 1 && k <= 4 ? xTextures_[k - 1] : 0; }
  unsigned levelGaussianTexture(int k) const { return k >= 1 && k <= 4 ? yTextures_[k - 1] : 0; }
  unsigned level1GaussianTexture() const { return yTextures_[0]; }
  unsigned level2GaussianTexture() const { return yTextures_[1]; }
  unsigned level3GaussianTexture() const { return yTextures_[2]; }
  unsigned level4GaussianTexture() const { return yTextures_[3]; }

 private:
  unsigned programGaussianX_ = 0;
  unsigned programGaussianY_ = 0;
  std::array<unsigned, 4> xTextures_{};
  std::array<unsigned, 4> yTextures_{};
  std::array<std::array<int, 2>, 4> xSizes_{};
  std::array<std::array<int, 2>, 4> ySizes_{};
};
