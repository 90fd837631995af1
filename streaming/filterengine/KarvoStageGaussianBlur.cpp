#include "streaming/filterengine/KarvoStageGaussianBlur.h"

#include <GLES2/gl2.h>

#include <algorithm>

#include "streaming/filterengine/KarvoProcessHelpers.h"
#include "streaming/filterengine/KarvoShaderTexts.h"

namespace {

constexpr float kStepFactor[4] = {2.0f, 6.0f, 14.0f, 32.0f};

unsigned emptyTexture(int width, int height) {
  unsigned texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  KarvoProcessHelpers::set2DTextureParameters();
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

void attach(unsigned texture) {
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
}

}  // namespace

KarvoStageGaussianBlur::~KarvoStageGaussianBlur() {
  if (programGaussianX_) glDeleteProgram(programGaussianX_);
  if (programGaussianY_) glDeleteProgram(programGaussianY_);
  freeTextures();
}

void KarvoStageGaussianBlur::setupGL() {
  const std::string& vertex = karvo_shaders::text("vertex");
  programGaussianX_ = KarvoProcessHelpers::loadShadersWithPathForEncryptedVsh(vertex, karvo_shaders::text("blur_x"));
  programGaussianY_ = KarvoProcessHelpers::loadShadersWithPathForEncryptedVsh(vertex, karvo_shaders::text("blur_y"));
}

void KarvoStageGaussianBlur::resizewithWidth(int width, int height) {
  freeTextures();
  // Integer division as the pyramid is defined; at least one texel so that a tiny input still
  // gives complete framebuffers.
  const auto at = [](int v, int d) { return std::max(1, v / d); };
  xSizes_ = {{{at(width, 4), std::max(1, height)}, {at(width, 6), at(height, 4)}, {at(width, 8), at(height, 6)},
              {at(width, 8), at(height, 8)}}};
  ySizes_ = {{{at(width, 4), at(height, 4)}, {at(width, 6), at(height, 6)}, {at(width, 8), at(height, 8)},
              {at(width, 8), at(height, 8)}}};
  for (int k = 0; k < 4; ++k) {
    xTextures_[k] = emptyTexture(xSizes_[k][0], xSizes_[k][1]);
    yTextures_[k] = emptyTexture(ySizes_[k][0], ySizes_[k][1]);
  }
}

void KarvoStageGaussianBlur::processLevel(int levels, unsigned sourceTexture, int width, int height, float zoom,
                                          const float* squareVertices, const float* textureVertices) {
  if (levels < 1 || width <= 0 || height <= 0) return;
  const int stages = std::min(levels, 4);
  unsigned source = sourceTexture;
  for (int k = 0; k < stages; ++k) {
    const float step[2] = {kStepFactor[k] / static_cast<float>(width), kStepFactor[k] / static_cast<float>(height)};

    attach(xTextures_[k]);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source);
    glViewport(0, 0, xSizes_[k][0], xSizes_[k][1]);
    glUseProgram(programGaussianX_);
    glUniform2f(glGetUniformLocation(programGaussianX_, "imagestep"), step[0], step[1]);
    glUniform1f(glGetUniformLocation(programGaussianX_, "invZoom"), k == 0 ? 1.0f / zoom : 1.0f);
    KarvoProcessHelpers::renderWithSquareVertices(squareVertices, textureVertices);

    attach(yTextures_[k]);
    glBindTexture(GL_TEXTURE_2D, xTextures_[k]);
    glViewport(0, 0, ySizes_[k][0], ySizes_[k][1]);
    glUseProgram(programGaussianY_);
    glUniform2f(glGetUniformLocation(programGaussianY_, "imagestep"), step[0], step[1]);
    KarvoProcessHelpers::renderWithSquareVertices(squareVertices, textureVertices);
    source = yTextures_[k];
  }
}

void KarvoStageGaussianBlur::freeTextures() {
  for (auto* set : {&xTextures_, &yTextures_}) {
    for (unsigned& t : *set) {
      if (t != 0) glDeleteTextures(1, &t);
      t = 0;
    }
  }
}
