// The filter engine's picture services on Mesa: pictures of the texture folder decoded and
// premultiplied, uploaded into 2D textures and the 65^3 look-up texture, read back through
// a framebuffer; and the GL processor object's program and texture slots.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/PixelBuffer.h"
#include "platform/media/gl/GLContext.h"
#include "platform/net/ImageDecoder.h"
#include "streaming/filterengine/KarvoGLProcessor.h"
#include "streaming/filterengine/KarvoProcessHelpers.h"
#include "tests/support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

// A texture folder of our own for the life of the object.
class TextureFolder {
 public:
  TextureFolder() {
    char pattern[] = "/tmp/kwl-textures-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directories(root_ / "textures");
    if (const char* old = getenv("KWL_RESOURCES_DIR")) previous_ = old;
    setenv("KWL_RESOURCES_DIR", root_.c_str(), 1);
  }
  ~TextureFolder() {
    if (previous_) {
      setenv("KWL_RESOURCES_DIR", previous_->c_str(), 1);
    } else {
      unsetenv("KWL_RESOURCES_DIR");
    }
    fs::remove_all(root_);
  }
  std::string write(const std::string& name, const std::string& bytes) const {
    const fs::path path = root_ / "textures" / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  // A PNG of straight RGBA pixels, made by pixel(x, y).
  std::string writePng(const std::string& name, int w, int h,
                       const std::function<std::array<std::uint8_t, 4>(int, int)>& pixel) const {
    net::DecodedImage image;
    image.width = w;
    image.height = h;
    image.frames.resize(1);
    auto& rgba = image.frames[0].rgba;
    rgba.reserve(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const auto p = pixel(x, y);
        rgba.insert(rgba.end(), p.begin(), p.end());
      }
    }
    auto png = net::encodePng(image);
    EXPECT_TRUE(png.ok());
    return write(name + ".png", png.ok() ? *png : std::string());
  }

 private:
  fs::path root_;
  std::optional<std::string> previous_;
};

class FilterEngineServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!media::GLContext::available(&why)) KWL_SKIP_WITHOUT_PEER("EGL/GLES not usable on this machine: " << why);
    context = media::GLContext::create(nullptr, &why);
    ASSERT_TRUE(context && context->makeCurrent()) << why;
  }
  void TearDown() override {
    if (context) media::GLContext::clearCurrent();
  }

  // The RGBA bytes of a 2D texture, or of one layer of a 3D texture, read through a framebuffer.
  std::vector<std::uint8_t> readBack(unsigned texture, int w, int h, int layer = -1) {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (layer < 0) {
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    } else {
      glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, 0, layer);
    }
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    return out;
  }

  bool hasES3() const {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return version && std::string(version).rfind("OpenGL ES 3", 0) == 0;
  }

  std::shared_ptr<media::GLContext> context;
  TextureFolder folder;
};

TEST_F(FilterEngineServicesTest, FolderPicturesArePremultipliedAndUploadedAsTheyDecode) {
  // Opaque colours, a half-transparent red and a clear pixel.
  const std::array<std::array<std::uint8_t, 4>, 4> straight = {{{200, 100, 50, 255}, {10, 20, 30, 255},
                                                                 {255, 0, 0, 128}, {90, 90, 90, 0}}};
  const std::array<std::array<std::uint8_t, 4>, 4> premultipliedBgra = {{{50, 100, 200, 255}, {30, 20, 10, 255},
                                                                         {0, 0, 128, 128}, {0, 0, 0, 0}}};
  folder.writePng("quad", 2, 2, [&](int x, int y) { return straight[static_cast<std::size_t>(y * 2 + x)]; });
  const auto path = KarvoProcessHelpers::pathFromImage("quad", "png");
  ASSERT_TRUE(path);
  const auto image = KarvoProcessHelpers::imageWithContentsOfFile(*path);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width(), 2);
  ASSERT_EQ(image->height(), 2);
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t* px = image->baseAddress() + (i / 2) * image->bytesPerRow() + (i % 2) * 4;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(px[c], premultipliedBgra[static_cast<std::size_t>(i)][c]) << i << "," << c;
  }

  // Into a 2D texture: read back in RGBA order, the same premultiplied colours.
  unsigned texture = 0;
  ASSERT_TRUE(KarvoProcessHelpers::loadImage(image.get(), &texture));
  ASSERT_NE(texture, 0u);
  const auto rgba = readBack(texture, 2, 2);
  for (int i = 0; i < 4; ++i) {
    const auto& e = premultipliedBgra[static_cast<std::size_t>(i)];
    EXPECT_EQ(rgba[static_cast<std::size_t>(i) * 4 + 0], e[2]) << i;
    EXPECT_EQ(rgba[static_cast<std::size_t>(i) * 4 + 1], e[1]) << i;
    EXPECT_EQ(rgba[static_cast<std::size_t>(i) * 4 + 2], e[0]) << i;
    EXPECT_EQ(rgba[static_cast<std::size_t>(i) * 4 + 3], e[3]) << i;
  }

  // Through the pixel-buffer slot: a copy of its own, and a fresh texture in place of the old.
  std::shared_ptr<media::PixelBuffer> copy;
  const unsigned old = texture;
  KarvoProcessHelpers::loadImageToTexture(image.get(), &copy, &texture);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy->baseAddress(), image->baseAddress());
  EXPECT_EQ(readBack(texture, 2, 2), rgba);
  EXPECT_TRUE(texture == old || glIsTexture(old) == GL_FALSE);

  // No picture: false, the slot untouched; the pixel-buffer slot is emptied.
  EXPECT_FALSE(KarvoProcessHelpers::loadImage(static_cast<const media::PixelBuffer*>(nullptr), &texture));
  EXPECT_EQ(readBack(texture, 2, 2), rgba);
  KarvoProcessHelpers::loadImage(nullptr, &copy);
  EXPECT_FALSE(copy);
  glDeleteTextures(1, &texture);
}

TEST_F(FilterEngineServicesTest, UnreadablePicturesGiveNothing) {
  folder.write("broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\x7f'));
  folder.write("text.png", "not a picture");
  folder.write("empty.jpg", "");
  for (const char* name : {"broken.png", "text.png", "empty.jpg", "missing.png"}) {
    const auto path = KarvoProcessHelpers::pathFromImage(name, std::nullopt);
    EXPECT_FALSE(path && KarvoProcessHelpers::imageWithContentsOfFile(*path)) << name;
  }
  // And a look-up texture named after them leaves its slot as it was.
  unsigned texture = 0;
  for (const char* name : {"broken.png", "missing.png", "../textures/broken.png"}) {
    KarvoProcessHelpers::load3DLUT(std::string(name), &texture);
    EXPECT_EQ(texture, 0u) << name;
  }
  KarvoProcessHelpers::load3DLUT(std::nullopt, &texture);
  EXPECT_EQ(texture, 0u);
}

TEST_F(FilterEngineServicesTest, LookUpPictureBecomesA65CubeWithRedAndBlueExchanged) {
  if (!hasES3()) KWL_SKIP_WITHOUT_PEER("no OpenGL ES 3 context for 3D textures");
  constexpr int n = KarvoProcessHelpers::kLUTSize;
  // 65 slices side by side: texel (r, g, b) of the cube sits at pixel index r + 65 g + 4225 b,
  // coloured by its coordinates (blue a step per slice, green per row, red per column).
  const auto colour = [](int i) {
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(i % n * 3), static_cast<std::uint8_t>(i / n % n * 3),
                                       static_cast<std::uint8_t>(i / (n * n) * 3), 255};
  };
  folder.writePng("cube", n * n, n, [&](int x, int y) { return colour(y * n * n + x); });
  unsigned texture = 0;
  KarvoProcessHelpers::load3DLUT(std::string("cube.png"), &texture);
  ASSERT_NE(texture, 0u);
  for (int layer : {0, 1, 33, 64}) {
    const auto got = readBack(texture, n, n, layer);
    for (int y : {0, 7, 64}) {
      for (int x : {0, 31, 64}) {
        const auto e = colour(layer * n * n + y * n + x);
        const std::uint8_t* t = got.data() + (static_cast<std::size_t>(y) * n + x) * 4;
        EXPECT_EQ(t[0], e[2]) << layer << "," << y << "," << x;  // red from the picture's blue
        EXPECT_EQ(t[1], e[1]);
        EXPECT_EQ(t[2], e[0]);
        EXPECT_EQ(t[3], 255);
      }
    }
  }
  // A picture one pixel short of the cube is refused: the slot keeps the cube.
  folder.writePng("short", n * n - 1, n, [&](int x, int y) { return colour(y * n * n + x); });
  const unsigned cube = texture;
  KarvoProcessHelpers::load3DLUT(std::string("short.png"), &texture);
  EXPECT_EQ(texture, cube);
  EXPECT_EQ(glIsTexture(cube), GL_TRUE);
  glDeleteTextures(1, &texture);
}

TEST_F(FilterEngineServicesTest, ProcessorObjectLoadsProgramsAndKeepsTextureSlots) {
  const KarvoGLProcessor processor;
  folder.write("plain.vsh",
               "attribute vec4 position; attribute vec2 texCoord; varying vec2 uv;\n"
               "void main() { gl_Position = position; uv = texCoord; }\n");
  folder.write("plain.fsh", "precision mediump float; varying vec2 uv;\nvoid main() { gl_FragColor = vec4(uv, 0.5, 1.0); }\n");
  folder.write("broken.fsh", "void main() { gl_FragColor = undefined_thing; }\n");
  const std::string base = *KarvoProcessHelpers::pathFromImage("plain", "vsh");
  const std::string stem = base.substr(0, base.size() - 4);
  const std::string broken = stem.substr(0, stem.size() - 5) + "broken";

  unsigned program = 77;
  ASSERT_TRUE(processor.loadShaderInto(&program, stem, stem));
  EXPECT_EQ(glIsProgram(program), GL_TRUE);
  GLint attribute = -1;
  attribute = glGetAttribLocation(program, "texCoord");
  EXPECT_EQ(attribute, 3);

  // The program draws: a full-screen quad into a 4 x 4 texture.
  unsigned target = 0;
  processor.generateTexture(&target, 4, 4, GL_RGBA);
  ASSERT_NE(target, 0u);
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  glViewport(0, 0, 4, 4);
  glUseProgram(program);
  const float square[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
  const float coords[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  processor.renderWithSquareVertices(square, coords);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  const auto pixels = readBack(target, 4, 4);
  EXPECT_NEAR(pixels[2], 128, 1);                       // blue 0.5 everywhere
  EXPECT_LT(pixels[0], pixels[(3 * 4 + 3) * 4 + 0]);    // red rises with u
  EXPECT_LT(pixels[1], pixels[(3 * 4 + 3) * 4 + 1]);    // green rises with v

  // A fragment stage that does not compile, or a file that is not there: false and 0.
  unsigned failed = 77;
  EXPECT_FALSE(processor.loadShaderInto(&failed, stem, broken));
  EXPECT_EQ(failed, 0u);
  failed = 77;
  EXPECT_FALSE(processor.loadShaderInto(&failed, stem + "-missing", stem));
  EXPECT_EQ(failed, 0u);

  // The same from stored texts (plain ones pass through), and the broken stage again.
  const std::string vertexText =
      " attribute vec4 position; attribute vec2 texCoord; varying vec2 uv;\n"
      "void main() { gl_Position = position; uv = texCoord; }\n";
  unsigned stored = 0;
  ASSERT_TRUE(processor.loadShaderIntoFromEncrypted(
      &stored, vertexText, " precision mediump float; varying vec2 uv;\nvoid main() { gl_FragColor = vec4(uv, 0, 1); }\n"));
  EXPECT_EQ(glGetAttribLocation(stored, "position"), 0);
  glDeleteProgram(stored);
  EXPECT_FALSE(processor.loadShaderIntoFromEncrypted(&stored, vertexText, " void main() { gl_FragColor = nothing; }"));
  EXPECT_EQ(stored, 0u);

  // A new texture replaces the one in the slot; deleting leaves the name in the slot.
  const unsigned first = target;
  processor.generateTexture(&target, 8, 2, GL_RGBA);
  EXPECT_EQ(glIsTexture(target), GL_TRUE);
  EXPECT_TRUE(target == first || glIsTexture(first) == GL_FALSE);
  const unsigned kept = target;
  processor.deleteTexture(&target);
  EXPECT_EQ(target, kept);
  EXPECT_EQ(glIsTexture(kept), GL_FALSE);
  glDeleteProgram(program);
}

}  // namespace
