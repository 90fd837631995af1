#pragma once
// The filter engine's GL services as an object: program loading that writes the program
// into a slot and says whether it worked, shader compiling and linking, the quad draw, and
// empty textures made and deleted by slot. Only on a thread with a GL context current.
#include <string>

class KarvoGLProcessor {
 public:
  // Programs from two files named <vsh>.vsh and <fsh>.fsh, or from two stored shader texts,
  // with "position" bound to 0 and "texCoord" to 3. On failure `program` is 0 and the shaders
  // and program made are deleted.
  bool loadShaderInto(unsigned* program, const std::string& vsh, const std::string& fsh) const;
  bool loadShaderIntoFromEncrypted(unsigned* program, const std::string& vsh, const std::string& fsh) const;

  bool compileShader(unsigned* shader, unsigned type, const std::string& file) const;
  bool compileEncryptedShader(unsigned* shader, unsigned type, const std::string& storedText) const;
  bool linkProgram(unsigned program) const;
  void renderWithSquareVertices(const float* squareVertices, const float* textureVertices) const;

  // An empty width x height 2D texture of `format` (internal and pixel format alike,
  // unsigned bytes, linear and clamped) in `texture`; the one there before is deleted.
  void generateTexture(unsigned* texture, int width, int height, unsigned format) const;
  // Deletes the texture named in the slot, if any; the slot keeps the old name.
  void deleteTexture(const unsigned* texture) const;
};
