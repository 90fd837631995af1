/*
 * Builds GL programs, draws quads and moves pictures from files or buffers into textures. The
 * program loaders all meet in loadProgram, which takes the two compile steps as callables, so
 * sources from files, stored texts and the generator share one clean-up path. Picture loading runs
 * from a name to a path, then to a decoded buffer, then to a texture. There is no state between
 * calls: results go into the caller's slots, and the caller owns the programs and textures
 * returned.
 */
#include "streaming/filterengine/KarvoProcessHelpers.h"

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/media/PixelBuffer.h"
#include "platform/net/ImageDecoder.h"
#include "streaming/filterengine/KarvoFilterGenerator.h"
#include "streaming/filterengine/KarvoShaderTexts.h"

#ifndef KWL_FILTER_ENGINE_RESOURCES_DIR
// Used only when the build defines no folder; being relative, it then depends on the working
// directory.
#define KWL_FILTER_ENGINE_RESOURCES_DIR "resources"
#endif

namespace {

constexpr const char* kLog = "KarvoProcessHelpers";

// Writes the shader slot only on success. A shader that fails to compile is deleted here, so a
// caller that gets false has nothing to release.
bool compileSource(unsigned* shader, unsigned type, const std::string& source) {
  const GLuint name = glCreateShader(type);
  if (name == 0) return false;
  // A null length array makes GL read up to the terminating zero. GL copies the source during the
  // call, so the string may go away afterwards.
  const char* text = source.c_str();
  glShaderSource(name, 1, &text, nullptr);
  glCompileShader(name);
  GLint status = 0;
  glGetShaderiv(name, GL_COMPILE_STATUS, &status);
  if (status == 0) {
    GLint length = 0;
    glGetShaderiv(name, GL_INFO_LOG_LENGTH, &length);
    // The length counts the terminating zero, so 1 means an empty log and is not worth a line.
    if (length > 1) {
      std::string log(static_cast<std::size_t>(length), '\0');
      glGetShaderInfoLog(name, length, nullptr, log.data());
      foundation::logWarning(kLog, "shader compile log: " + log);
    }
    glDeleteShader(name);
    return false;
  }
  *shader = name;
  return true;
}

// Which attribute names get fixed slots before linking. With None the slots come from the shader
// or the linker, so the draw code for such a program cannot count on the k...Attribute constants.
enum class Bindings { Standard, TwoCoordinates, None };

// Compiles the vertex shader, then the fragment shader, then links. Each failure releases what
// exists by then and returns 0, so no half-built program reaches a caller.
template <class CompileVertex, class CompileFragment>
unsigned loadProgram(Bindings bindings, CompileVertex compileVertex, CompileFragment compileFragment) {
  const GLuint program = glCreateProgram();
  GLuint vertex = 0, fragment = 0;
  if (!compileVertex(&vertex)) {
    foundation::logError(kLog, "Failed to compile vertex shader");
    glDeleteProgram(program);
    return 0;
  }
  if (!compileFragment(&fragment)) {
    foundation::logError(kLog, "Failed to compile fragment shader");
    // The vertex shader already exists at this point, unlike in the branch above, and has to go as
    // well.
    glDeleteShader(vertex);
    glDeleteProgram(program);
    return 0;
  }
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  if (bindings != Bindings::None) {
    // Bindings take effect at the next link, so they must stand before linkProgram. Binding a name
    // that the shader does not declare is harmless.
    glBindAttribLocation(program, KarvoProcessHelpers::kPositionAttribute, "position");
    glBindAttribLocation(program, KarvoProcessHelpers::kTexCoordAttribute, "texCoord");
  }
  if (bindings == Bindings::TwoCoordinates) {
    glBindAttribLocation(program, KarvoProcessHelpers::kTexCoord1Attribute, "texCoord1");
  }
  if (!KarvoProcessHelpers::linkProgram(program)) {
    foundation::logError(kLog, "Failed to link program: " + std::to_string(program));
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    glDeleteProgram(program);
    return 0;
  }
  // Once linked, the program keeps its own executable. A deleted shader lives on while it is
  // attached, so detaching it is what lets GL free it now.
  glDetachShader(program, vertex);
  glDeleteShader(vertex);
  glDetachShader(program, fragment);
  glDeleteShader(fragment);
  return program;
}

// Shared by the loaders that differ only in their attribute bindings; both texts go through
// tShader before they are compiled.
unsigned loadStored(Bindings bindings, const std::string& vsh, const std::string& fsh) {
  return loadProgram(
      bindings, [&](unsigned* s) { return KarvoProcessHelpers::compileEncryptedShader(s, GL_VERTEX_SHADER, vsh); },
      [&](unsigned* s) { return KarvoProcessHelpers::compileEncryptedShader(s, GL_FRAGMENT_SHADER, fsh); });
}

}  // namespace

// Passes plain memory, not buffer offsets, so no GL_ARRAY_BUFFER may be bound. GL reads the arrays
// during glDrawArrays, so they need to live only until this returns. The attribute arrays stay
// enabled afterwards.
void KarvoProcessHelpers::renderWithSquareVertices(const float* squareVertices, const float* textureVertices) {
  glVertexAttribPointer(kPositionAttribute, 2, GL_FLOAT, GL_FALSE, 0, squareVertices);
  glEnableVertexAttribArray(kPositionAttribute);
  glVertexAttribPointer(kTexCoordAttribute, 2, GL_FLOAT, GL_FALSE, 0, textureVertices);
  glEnableVertexAttribArray(kTexCoordAttribute);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// The third array has to be set up first, because the call at the end already issues the draw.
void KarvoProcessHelpers::renderWithSquareVertices(const float* squareVertices, const float* textureVertices,
                                                   const float* texture1Vertices) {
  glVertexAttribPointer(kTexCoord1Attribute, 2, GL_FLOAT, GL_FALSE, 0, texture1Vertices);
  glEnableVertexAttribArray(kTexCoord1Attribute);
  renderWithSquareVertices(squareVertices, textureVertices);
}

// Reads the whole file as it stands. A missing vertex file is logged here; a missing fragment file
// shows up only as the compile failure that loadProgram logs.
bool KarvoProcessHelpers::compileShader(unsigned* shader, unsigned type, const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (type == GL_VERTEX_SHADER) foundation::logError(kLog, "Failed to load vertex shader");
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return compileSource(shader, type, text.str());
}

// Expects a stored text, not GLSL: tShader turns it into source first. Plain source belongs in
// compileShader's path.
bool KarvoProcessHelpers::compileEncryptedShader(unsigned* shader, unsigned type, const std::string& storedText) {
  return compileSource(shader, type, KarvoFilterGenerator::tShader(storedText));
}

// The source is generated from the settings on each call, so a change to one of them needs a new
// program, not just new uniforms.
bool KarvoProcessHelpers::compileFilterShader(unsigned* shader, unsigned type, std::int64_t filterIndex,
                                              std::int64_t lensIndex, int beauty, int localToneMapping, bool isGLES3) {
  return compileSource(shader, type,
                       KarvoFilterGenerator::generateShaderCode(filterIndex, lensIndex, beauty, localToneMapping, isGLES3));
}

// Only reports the result: a program that fails to link is left to the caller, and loadProgram
// deletes it.
bool KarvoProcessHelpers::linkProgram(unsigned program) {
  glLinkProgram(program);
  GLint status = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &status);
  return status != 0;
}

// The extensions are added here, so pass bare paths: "a/blur" reads "a/blur.vsh" or "a/blur.fsh".
unsigned KarvoProcessHelpers::loadShadersWithPathForvsh(const std::string& vsh, const std::string& fsh) {
  return loadProgram(
      Bindings::Standard, [&](unsigned* s) { return compileShader(s, GL_VERTEX_SHADER, vsh + ".vsh"); },
      [&](unsigned* s) { return compileShader(s, GL_FRAGMENT_SHADER, fsh + ".fsh"); });
}

unsigned KarvoProcessHelpers::loadShadersWithPathForEncryptedVsh(const std::string& vsh, const std::string& fsh) {
  return loadStored(Bindings::Standard, vsh, fsh);
}

unsigned KarvoProcessHelpers::load2TexCoordShadersWithPathForEncryptedVsh(const std::string& vsh, const std::string& fsh) {
  return loadStored(Bindings::TwoCoordinates, vsh, fsh);
}

unsigned KarvoProcessHelpers::loadParticleShadersWithPathForEncryptedVsh(const std::string& vsh, const std::string& fsh) {
  return loadStored(Bindings::None, vsh, fsh);
}

unsigned KarvoProcessHelpers::loadPostProcessShaderWithfilterIndex(std::int64_t filterIndex, std::int64_t lensIndex,
                                                                   int beauty, int localToneMapping, bool isGLES3) {
  // The same flag picks the vertex text and steers the fragment generator, because GL ES does not
  // link shaders written for different language versions.
  const std::string& vertex = karvo_shaders::text(isGLES3 ? "vertex_es3" : "vertex");
  return loadProgram(
      Bindings::Standard, [&](unsigned* s) { return compileEncryptedShader(s, GL_VERTEX_SHADER, vertex); },
      [&](unsigned* s) {
        return compileFilterShader(s, GL_FRAGMENT_SHADER, filterIndex, lensIndex, beauty, localToneMapping, isGLES3);
      });
}

// Textures here have one level, while GL's default minifying filter expects mipmaps and would
// leave them incomplete. Clamping is also what ES 2 demands for sizes that are not powers of two.
void KarvoProcessHelpers::set2DTextureParameters() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void KarvoProcessHelpers::set3DTextureParameters() {
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
}

// Checks the picture before it touches the slot, so a false return leaves the old texture usable.
bool KarvoProcessHelpers::loadImage(const media::PixelBuffer* image, unsigned* texture) {
  if (!image || image->width() <= 0 || image->height() <= 0) return false;
  // Packed rows for the upload (ES2 has no row length for unpacking).
  const int w = image->width(), h = image->height();
  std::vector<std::uint8_t> packed(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  for (int y = 0; y < h; ++y) {
    std::copy_n(image->baseAddress() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image->bytesPerRow()),
                static_cast<std::size_t>(w) * 4, packed.begin() + static_cast<std::ptrdiff_t>(y) * w * 4);
  }
  // The old name must be deleted before glGenTextures overwrites it, or its texture could no
  // longer be freed.
  if (*texture != 0) glDeleteTextures(1, texture);
  glGenTextures(1, texture);
  glBindTexture(GL_TEXTURE_2D, *texture);
  // Rows are w * 4 bytes long, a multiple of 4, so this alignment adds no padding between them.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, w, h, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, packed.data());
  set2DTextureParameters();
  glBindTexture(GL_TEXTURE_2D, 0);
  return true;
}

// The environment is read on each call and wins over the built-in folder; a variable that is set
// but empty counts as unset.
std::string KarvoProcessHelpers::textureBundleDirectory() {
  if (const char* env = std::getenv("KWL_RESOURCES_DIR"); env && *env) return std::string(env) + "/textures";
  return std::string(KWL_FILTER_ENGINE_RESOURCES_DIR) + "/textures";
}

std::optional<std::string> KarvoProcessHelpers::pathFromImage(const std::optional<std::string>& name,
                                                              const std::optional<std::string>& type) {
  if (!name || name->empty()) return std::nullopt;
  // Names stay inside the folder.
  if (name->find('/') != std::string::npos || *name == "..") return std::nullopt;
  std::string path = textureBundleDirectory() + "/" + *name;
  if (type && !type->empty()) path += "." + *type;
  // With an error code the check below returns false on a file system error instead of throwing.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  return path;
}

void KarvoProcessHelpers::loadImage(const media::PixelBuffer* image, std::shared_ptr<media::PixelBuffer>* pixelBuffer) {
  if (!image || image->width() <= 0 || image->height() <= 0) {
    foundation::logError(kLog, "Create local pixel buffer error:-1");
    pixelBuffer->reset();
    return;
  }
  *pixelBuffer = std::make_shared<media::PixelBuffer>(*image);
}

// Unlike loadImage, this empties the texture slot before it looks at the picture: for no picture
// both slots end up empty. On success the texture is left bound to GL_TEXTURE_2D.
void KarvoProcessHelpers::loadImageToTexture(const media::PixelBuffer* image,
                                             std::shared_ptr<media::PixelBuffer>* pixelBuffer, unsigned* texture) {
  if (*texture != 0) {
    glDeleteTextures(1, texture);
    *texture = 0;
  }
  loadImage(image, pixelBuffer);
  if (!*pixelBuffer) {
    foundation::logError(kLog, "Create local pixel buffer error");
    return;
  }
  loadImage(pixelBuffer->get(), texture);
  // loadImage unbinds the texture when it is done, so it is bound again before its parameters are
  // set.
  glBindTexture(GL_TEXTURE_2D, *texture);
  set2DTextureParameters();
}

// Every check comes before the slot is touched, which is how a failed load keeps the previous
// table.
void KarvoProcessHelpers::load3DLUT(const std::optional<std::string>& name, unsigned* texture) {
  if (!name) return;
  const auto path = pathFromImage(name, std::nullopt);
  const auto image = path ? imageWithContentsOfFile(*path) : nullptr;
  if (!image) {
    foundation::logError(kLog, "look-up image not loaded: " + *name);
    return;
  }
  // 65 * 65 * 65 = 274625 pixels. The shape does not matter, only the count: 512 x 512 (262144) is
  // refused, 525 x 525 (275625) is taken.
  constexpr std::size_t kTexels = std::size_t(kLUTSize) * kLUTSize * kLUTSize;
  const std::size_t w = static_cast<std::size_t>(image->width());
  if (w * static_cast<std::size_t>(image->height()) < kTexels) {
    foundation::logError(kLog, "look-up image smaller than 65x65x65: " + *name);
    return;
  }
  // The 11 characters compared end at the major version, so 3.0, 3.1 and 3.2 all match.
  // glGetString returns null without a current context.
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (!version || std::strncmp(version, "OpenGL ES 3", 11) != 0) {
    foundation::logError(kLog, "no 3D textures before OpenGL ES 3: " + *name);
    return;
  }
  // The first 65^3 pixels of the packed rows, in row order.
  std::vector<std::uint8_t> texels(kTexels * 4);
  // Copies whole rows, then part of the last one. At width 600 that is 457 rows (274200 pixels)
  // and 425 pixels of the next. The size check above guarantees that the rows do not run out.
  for (std::size_t i = 0, y = 0; i < kTexels; ++y) {
    const std::size_t n = std::min(w, kTexels - i);
    std::memcpy(texels.data() + i * 4, image->baseAddress() + y * static_cast<std::size_t>(image->bytesPerRow()), n * 4);
    i += n;
  }
  if (*texture != 0) glDeleteTextures(1, texture);
  glGenTextures(1, texture);
  glBindTexture(GL_TEXTURE_3D, *texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // The picture's bytes are blue first: read as RGBA, red and blue change places.
  glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA, kLUTSize, kLUTSize, kLUTSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  set3DTextureParameters();
  glBindTexture(GL_TEXTURE_3D, 0);
}

// Returns null at three points: the file does not open, the decoder refuses it, or the result has
// no size or no frame. Only the refusal is logged.
std::shared_ptr<media::PixelBuffer> KarvoProcessHelpers::imageWithContentsOfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  auto decoded = net::decodeImage(bytes.str());
  if (!decoded) {
    foundation::logWarning(kLog, "picture not decoded: " + path + ": " + decoded.error().message);
    return nullptr;
  }
  if (decoded->width <= 0 || decoded->height <= 0 || decoded->frames.empty()) return nullptr;
  auto image = std::make_shared<media::PixelBuffer>(decoded->width, decoded->height);
  // The decoded pixels are read as one packed run, so this pointer just moves on, while the target
  // row is worked out afresh from the buffer's stride.
  const std::uint8_t* rgba = decoded->frames.front().rgba.data();
  for (int y = 0; y < decoded->height; ++y) {
    std::uint8_t* row = image->baseAddress() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image->bytesPerRow());
    for (int x = 0; x < decoded->width; ++x, rgba += 4, row += 4) {
      const unsigned a = rgba[3];
      // Adding 127 rounds to the nearest value: 201 at alpha 128 is 100.9 and gives 101. Alpha 255
      // leaves a colour unchanged and alpha 0 gives 0.
      const auto premultiply = [a](unsigned c) { return static_cast<std::uint8_t>((c * a + 127) / 255); };
      row[0] = premultiply(rgba[2]);
      row[1] = premultiply(rgba[1]);
      row[2] = premultiply(rgba[0]);
      row[3] = static_cast<std::uint8_t>(a);
    }
  }
  return image;
}
