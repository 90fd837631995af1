/*
 * Wraps the engine's shader and drawing helpers as methods and manages textures through
 * caller-owned slots. The loaders write the program into the slot and report success as a nonzero
 * name.
 */
#include "streaming/filterengine/KarvoGLProcessor.h"

#include <GLES2/gl2.h>

#include "streaming/filterengine/KarvoProcessHelpers.h"

// Whatever name the slot held is overwritten without being deleted, unlike in generateTexture, so
// the caller deletes an earlier program first.
bool KarvoGLProcessor::loadShaderInto(unsigned* program, const std::string& vsh, const std::string& fsh) const {
  *program = KarvoProcessHelpers::loadShadersWithPathForvsh(vsh, fsh);
  return *program != 0;
}

bool KarvoGLProcessor::loadShaderIntoFromEncrypted(unsigned* program, const std::string& vsh,
                                                   const std::string& fsh) const {
  *program = KarvoProcessHelpers::loadShadersWithPathForEncryptedVsh(vsh, fsh);
  return *program != 0;
}

bool KarvoGLProcessor::compileShader(unsigned* shader, unsigned type, const std::string& file) const {
  return KarvoProcessHelpers::compileShader(shader, type, file);
}

bool KarvoGLProcessor::compileEncryptedShader(unsigned* shader, unsigned type, const std::string& storedText) const {
  return KarvoProcessHelpers::compileEncryptedShader(shader, type, storedText);
}

bool KarvoGLProcessor::linkProgram(unsigned program) const { return KarvoProcessHelpers::linkProgram(program); }

void KarvoGLProcessor::renderWithSquareVertices(const float* squareVertices, const float* textureVertices) const {
  KarvoProcessHelpers::renderWithSquareVertices(squareVertices, textureVertices);
}

// The slot is read before it is written, so it must start as 0 or a texture name the caller owns.
// The null data pointer reserves storage with undefined contents. On return the active unit has no
// 2D texture bound, whatever was bound before.
void KarvoGLProcessor::generateTexture(unsigned* texture, int width, int height, unsigned format) const {
  if (*texture != 0) glDeleteTextures(1, texture);
  glGenTextures(1, texture);
  glBindTexture(GL_TEXTURE_2D, *texture);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE, nullptr);
  KarvoProcessHelpers::set2DTextureParameters();
  glBindTexture(GL_TEXTURE_2D, 0);
}

// GL may give a freed name to a later texture, so the caller sets the slot to 0 before passing it
// to either texture method again.
void KarvoGLProcessor::deleteTexture(const unsigned* texture) const {
  if (*texture != 0) glDeleteTextures(1, texture);
}
