#pragma once
// GL services of the filter engine: program loaders from stored shader texts (see
// KarvoFilterGenerator::tShader) or files, the quad draw, texture parameters, pictures into
// textures and the engine's texture folder. Every program binds "position" to 0 and
// "texCoord" to 3 ("texCoord1" to 4 for two-coordinate programs). Failures are logged and
// come back as false or 0. Only on a thread with the engine's context current.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace media {
class PixelBuffer;
}

class KarvoProcessHelpers {
 public:
  static constexpr unsigned kPositionAttribute = 0;
  static constexpr unsigned kTexCoordAttribute = 3;
  static constexpr unsigned kTexCoord1Attribute = 4;

  // One quad as a 4-vertex triangle strip; each array holds 4 (x, y) pairs.
  static void renderWithSquareVertices(const float* squareVertices, const float* textureVertices);
  static void renderWithSquareVertices(const float* squareVertices, const float* textureVertices,
                                       const float* texture1Vertices);

  static bool compileShader(unsigned* shader, unsigned type, const std::string& file);
  static bool compileEncryptedShader(unsigned* shader, unsigned type, const std::string& storedText);
  static bool compileFilterShader(unsigned* shader, unsigned type, std::int64_t filterIndex, std::int64_t lensIndex,
                                  int beauty, int localToneMapping, bool isGLES3);
  static bool linkProgram(unsigned program);

  // Programs (0 on failure): from two files named <vsh>.vsh and <fsh>.fsh, from two stored
  // texts, the same with a second coordinate set, without attribute bindings, and the
  // post-process program for a style, lens, beauty and tone-mapping type.
  static unsigned loadShadersWithPathForvsh(const std::string& vsh, const std::string& fsh);
  static unsigned loadShadersWithPathForEncryptedVsh(const std::string& vsh, const std::string& fsh);
  static unsigned load2TexCoordShadersWithPathForEncryptedVsh(const std::string& vsh, const std::string& fsh);
  static unsigned loadParticleShadersWithPathForEncryptedVsh(const std::string& vsh, const std::string& fsh);
  static unsigned loadPostProcessShaderWithfilterIndex(std::int64_t filterIndex, std::int64_t lensIndex, int beauty,
                                                       int localToneMapping, bool isGLES3);

  // Linear filtering and clamp-to-edge on the bound 2D texture; the 3D form clamps R too.
  static void set2DTextureParameters();
  static void set3DTextureParameters();
  // A BGRA picture into a new 2D texture in `texture` (an old one there is deleted); false and
  // the slot untouched for no picture.
  static bool loadImage(const media::PixelBuffer* image, unsigned* texture);
  // A copy of the picture into a buffer of its own size in `pixelBuffer` (whatever was there is
  // let go; empty for no picture).
  static void loadImage(const media::PixelBuffer* image, std::shared_ptr<media::PixelBuffer>* pixelBuffer);
  // The copy above, then a 2D texture made from it in `texture` (the old one deleted first).
  // Pictures are uploaded, so there is no texture cache to pass.
  static void loadImageToTexture(const media::PixelBuffer* image, std::shared_ptr<media::PixelBuffer>* pixelBuffer,
                                 unsigned* texture);
  // The look-up picture `name` of the texture folder as a 65 x 65 x 65 3D texture in `texture`:
  // its first 65^3 pixels in row order, red and blue exchanged. Nothing happens for no name,
  // a name that does not resolve or decode, a picture of fewer pixels, or a context without
  // 3D textures (before OpenGL ES 3); the slot then keeps what it held.
  static void load3DLUT(const std::optional<std::string>& name, unsigned* texture);
  static constexpr int kLUTSize = 65;

  // The picture in file `path` (PNG, JPEG, WebP, a GIF's first frame) as BGRA with its alpha
  // premultiplied, as the engine draws pictures before uploading them; null when the file
  // cannot be read or is not a picture the decoder takes (it caps sizes).
  static std::shared_ptr<media::PixelBuffer> imageWithContentsOfFile(const std::string& path);
  // The path of resource `name` (with `type` as extension when given) in the engine's texture
  // folder, when such a file exists.
  static std::optional<std::string> pathFromImage(const std::optional<std::string>& name,
                                                  const std::optional<std::string>& type);
  // The texture folder: $KWL_RESOURCES_DIR/textures, else the source tree's resources/textures.
  static std::string textureBundleDirectory();
};
