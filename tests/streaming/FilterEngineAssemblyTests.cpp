// The filter engine's descriptors, post-process assembly and stored-text cipher, against
// descriptor tables of our own, and the processor's tunables (no drawing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/foundation/Base64.h"
#include "platform/foundation/Json.h"
#include "streaming/filterengine/KarvoCrypt.h"
#include "streaming/filterengine/KarvoFilterDescriptor.h"
#include "streaming/filterengine/KarvoFilterGenerator.h"
#include "streaming/filterengine/KarvoRealTimeProcessor.h"
#include "streaming/filterengine/KarvoShaderTexts.h"
#include "platform/foundation/DispatchQueue.h"

namespace {

using foundation::Value;

// Marker pieces: plain text that tShader passes through.
KarvoFilterDescriptor fixtureTables() {
  return KarvoFilterDescriptor(
      {Value{{"styleid", 1}, {"styleparameter", "/*SP*/"}, {"stylecode1", "/*S1*/"}, {"stylecode2", "/*S2*/"},
             {"stylecode3", "/*S3*/"}, {"requirergbhsl", true}, {"ForceHDR", 2}, {"stype_type", 1},
             {"3DLUT", "warm.png"}, {"style_auxilary", "grain"}},
       Value{{"styleid", 2}, {"stylecode1", "/*S1b textured*/"}},
       Value{{"styleid", "3"}, {"stylecode1", "/*id as text*/"}},
       Value{{"styleid", 2}, {"stylecode1", "/*second with id 2*/"}}},
      {Value{{"lensid", 1}, {"lens_function", "/*LF*/"}, {"lensparameter", "/*LP*/"}, {"lenscode1", "/*L1*/"},
             {"lenscode2", "/*L2*/"}, {"lenscode3", "/*L3*/"}, {"requirerPosition", true}, {"lensblur", 2},
             {"lens_type", 2}, {"lens_auxilary", "mask"}},
       Value{{"lensid", 2}, {"conflict", true}, {"requirergbhsl", true}, {"lenscode2", "/*C2*/"}, {"maxmin", 1}}});
}

// Fixed pieces by role name; anything else is a literal marker.
std::string joined(const std::vector<std::string>& pieces, bool es2) {
  static const std::vector<std::string> kRoles = {"head_first_es3", "head_shared", "head_es3", "head_es2", "rgbhsl",
                                                  "body_first", "body_second", "beauty", "tonemapping", "last_es3",
                                                  "last_es2", "lens4", "style4", "style5"};
  std::string out;
  for (const auto& p : pieces) {
    const bool role = std::find(kRoles.begin(), kRoles.end(), p) != kRoles.end();
    out += role ? karvo_shaders::text(p) : p;
  }
  if (!es2) return out;
  std::string rewritten;
  for (std::size_t i = 0; i < out.size();) {
    if (out.compare(i, 7, "texture") == 0) {
      rewritten += "texture2D";
      i += 7;
    } else {
      rewritten += out[i++];
    }
  }
  return rewritten;
}

TEST(FilterEngineAssembly, PiecesComeInTheirOrder) {
  const auto tables = fixtureTables();
  struct Row {
    const char* what;
    std::int64_t style, lens;
    int beauty, toneMapping;
    bool es3;
    std::vector<std::string> pieces;
  };
  const std::vector<Row> rows = {
      {"nothing selected, ES2", 0, 0, 0, 0, false, {"head_shared", "head_es2", "body_first", "body_second", "last_es2"}},
      {"nothing selected, ES3", 0, 0, 0, 0, true,
       {"head_first_es3", "head_shared", "head_es3", "body_first", "body_second", "last_es3"}},
      {"unknown ids are no error", 9, 9, 0, 0, true,
       {"head_first_es3", "head_shared", "head_es3", "body_first", "body_second", "last_es3"}},
      {"every slot; forced HDR adds tone mapping", 1, 1, 1, 0, true,
       {"head_first_es3", "head_shared", "head_es3", "rgbhsl", "/*LF*/", "/*LP*/", "/*SP*/", "body_first", "/*L1*/",
        "body_second", "beauty", "tonemapping", "/*L2*/", "/*S1*/", "/*S2*/", "/*S3*/", "/*L3*/", "last_es3"}},
      {"a conflicting lens leaves out beauty and tone mapping", 2, 2, 1, 1, true,
       {"head_first_es3", "head_shared", "head_es3", "rgbhsl", "body_first", "body_second", "/*C2*/", "/*S1b textured*/",
        "last_es3"}},
      {"tone mapping asked, first descriptor of an id wins", 2, 0, 0, 3, false,
       {"head_shared", "head_es2", "body_first", "body_second", "tonemapping", "/*S1b textured*/", "last_es2"}},
      {"an id stored as text matches nothing", 3, 0, 0, 0, true,
       {"head_first_es3", "head_shared", "head_es3", "body_first", "body_second", "last_es3"}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(KarvoFilterGenerator::generateShaderCode(r.style, r.lens, r.beauty, r.toneMapping, r.es3, tables),
              joined(r.pieces, !r.es3))
        << r.what;
  }
  // ES2 rewrites "texture" everywhere, inside longer words too.
  const auto es2 = KarvoFilterGenerator::generateShaderCode(2, 0, 0, 0, false, tables);
  EXPECT_NE(es2.find("/*S1b texture2Dd*/"), std::string::npos);
  EXPECT_EQ(es2.find("texture("), std::string::npos);
}

TEST(FilterEngineAssembly, BuiltInTables) {
  struct Row {
    std::int64_t style, lens;
    int beauty, toneMapping;
    std::vector<std::string> pieces;
  };
  const std::vector<Row> rows = {
      {5, 0, 0, 0, {"head_first_es3", "head_shared", "head_es3", "body_first", "body_second", "style5", "last_es3"}},
      {4, 4, 1, 0,
       {"head_first_es3", "head_shared", "head_es3", "body_first", "body_second", "beauty", "lens4", "style4", "last_es3"}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(KarvoFilterGenerator::generateShaderCode(r.style, r.lens, r.beauty, r.toneMapping, true),
              joined(r.pieces, false));
  }
  const auto& shared = KarvoFilterDescriptor::sharedInstance();
  EXPECT_EQ(shared.getFilterRequreBlur(4), 4);
  EXPECT_EQ(shared.getFilterRequreBlur(7), 0);
  EXPECT_EQ(shared.getStyleFilterForceHDR(5), 0);
  EXPECT_FALSE(shared.getStyleFilter3DLUTImageName(4));
  // Every role the tables and the engine name has a text of its own.
  for (const char* role : {"vertex", "vertex_es3", "blur_x", "blur_y", "watermark_vertex", "watermark_fragment",
                           "head_first_es3", "head_shared", "head_es3", "head_es2", "rgbhsl", "body_first",
                           "body_second", "beauty", "tonemapping", "last_es3", "last_es2", "lens4", "style4", "style5"}) {
    EXPECT_FALSE(karvo_shaders::text(role).empty()) << role;
  }
}

TEST(FilterEngineAssembly, DescriptorQueries) {
  const auto t = fixtureTables();
  EXPECT_TRUE(t.doesFilterRequrePosition(1));
  EXPECT_FALSE(t.doesFilterRequrePosition(2));
  EXPECT_EQ(t.getFilterRequreBlur(1), 2);
  EXPECT_EQ(t.getFilterRequreBlur(2), 0);
  EXPECT_FALSE(t.doesFilterRequreMaxMin(1));
  EXPECT_TRUE(t.doesFilterRequreMaxMin(2));
  EXPECT_TRUE(t.doesFilterRequreLensAuxilary(1));  // by its image
  EXPECT_TRUE(t.doesFilterRequreLensAuxilary(2));  // by max/min
  EXPECT_FALSE(t.doesFilterRequreLensAuxilary(0));
  EXPECT_EQ(t.getLensFilterType(1), 2);
  EXPECT_EQ(t.getLensAuxilaryName(1), "mask");
  EXPECT_FALSE(t.getLensAuxilaryName(2));
  EXPECT_EQ(t.getStyleFilterType(1), 1);
  EXPECT_EQ(t.getStyleFilter3DLUTImageName(1), "warm.png");
  EXPECT_EQ(t.getStyleFilterForceHDR(1), 2);
  EXPECT_EQ(t.getStyleAuxilaryName(1), "grain");
  EXPECT_EQ(t.getStyleFilterType(2), 0);
  EXPECT_FALSE(KarvoFilterDescriptor::filterAuxilaryImageName(1));
  // Odd values never crash: a huge number saturates, a text is no number.
  const KarvoFilterDescriptor odd({}, {Value{{"lensid", 5}, {"lensblur", 1e30}, {"lens_type", "2"}}});
  EXPECT_EQ(odd.getFilterRequreBlur(5), INT32_MAX);
  EXPECT_EQ(odd.getLensFilterType(5), 0);
}

TEST(FilterEngineAssembly, StoredTextsAndTheCipher) {
  const KarvoCrypt crypt;
  // Without a configured key nothing is deciphered: a stored text is used as it is.
  KarvoCrypt::setKey("");
  const std::string storedWithoutKey = foundation::base64Encode(std::string(32, 'k'));
  EXPECT_FALSE(crypt.decryptText(storedWithoutKey));
  EXPECT_EQ(KarvoFilterGenerator::tShader(storedWithoutKey), storedWithoutKey);
  KarvoCrypt::setKey("KarvoFilterShade");
  // Plain texts pass through unchanged.
  for (const std::string plain : {"", " uniform", "{x}", "\nvoid main() {}", "precision highp float;"}) {
    EXPECT_EQ(KarvoFilterGenerator::tShader(plain), plain);
  }
  // Enciphered text comes back as source.
  const std::string source = "uniform float a;uniform float b;";  // 32 bytes
  const auto stored = crypt.encryptText(source);
  ASSERT_TRUE(stored);
  EXPECT_EQ(KarvoFilterGenerator::tShader(*stored), source);
  EXPECT_EQ(crypt.encryptText(std::string(16, 'x'))->size(), 24u);
  EXPECT_FALSE(crypt.encryptText(std::string(15, 'x')));
  // 20 deciphered-to-be bytes: the cipher writes nothing and the compiler gets an empty text.
  const std::string twenty = foundation::base64Encode(std::string(20, 'a'));
  EXPECT_EQ(crypt.decryptText(twenty), "");
  EXPECT_EQ(KarvoFilterGenerator::tShader(twenty), "");
  // Bytes that are no UTF-8 after deciphering: the stored text is used as it is.
  const std::string notUtf8 = *crypt.encrypt(std::string(16, '\xff'), 0, crypt.find());
  EXPECT_EQ(KarvoFilterGenerator::tShader(notUtf8), notUtf8);
  // AES-128 known answer (FIPS-197 appendix C.1).
  const std::string key("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16);
  const std::string plain("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16);
  const std::string cipher("\x69\xc4\xe0\xd8\x6a\x7b\x04\x30\xd8\xcd\xb7\x80\x70\xb4\xc5\x5a", 16);
  EXPECT_EQ(crypt.encrypt(plain, 0, key), foundation::base64Encode(cipher));
  EXPECT_EQ(crypt.find().size(), 16u);
  KarvoCrypt::setKey("");
}

TEST(FilterEngineTunables, ClampsWrapsAndLensParameters) {
  KarvoRealTimeProcessor p(2, nullptr);
  const auto drain = [&] { p.queue().sync([] {}); };
  struct ZoomRow {
    float in, stored;
  };
  for (const auto& r : std::vector<ZoomRow>{{0.5f, 1.0f}, {5.0f, 3.5f}, {2.0f, 2.0f}}) {
    p.setDigitalZoom(r.in);
    EXPECT_FLOAT_EQ(p.getRealZoom(), r.stored);
  }
  p.setTiltOffset({0, 1});
  EXPECT_DOUBLE_EQ(p.tiltOffset().x, 0.25);
  EXPECT_DOUBLE_EQ(p.tiltOffset().y, 0.75);
  p.setTiltRadius(1);
  EXPECT_FLOAT_EQ(p.tiltRadius(), 0.45f);
  p.setTiltRadius(0);
  EXPECT_FLOAT_EQ(p.tiltRadius(), 0.125f);
  struct AngleRow {
    float in;
    double stored;
  };
  for (const auto& r : std::vector<AngleRow>{{float(-M_PI / 2), 3 * M_PI / 2}, {7.0f, 7.0 - 2 * M_PI}, {1.0f, 1.0}}) {
    p.setTiltAngle(r.in);
    drain();
    EXPECT_NEAR(p.tiltAngle(), r.stored, 1e-5) << r.in;
  }
  p.setBeauty(-1);
  p.setLocalToneMappingType(-2);
  EXPECT_EQ(p.beauty(), 0);
  EXPECT_EQ(p.localToneMappingType(), 0);

  // The lens parameter follows the lens: set for lens 7, gone for lens 3, back for lens 7.
  std::vector<std::string> changes;
  p.setChangeObserver([&](const std::string& key) { changes.push_back(key); });
  p.setLensFilter(7);
  drain();
  p.setCommonLensArg(0.3f);
  EXPECT_FLOAT_EQ(p.vignette(), 0.3f);
  p.setLensFilter(3);
  drain();
  EXPECT_FLOAT_EQ(p.commonLensArg(), 0.0f);
  p.setLensFilter(7);
  drain();
  EXPECT_FLOAT_EQ(p.commonLensArg(), 0.3f);
  EXPECT_EQ(changes, (std::vector<std::string>{"commonLensArg", "commonLensArg", "commonLensArg", "commonLensArg"}));
  p.setChangeObserver({});
}

TEST(FilterEngineTunables, BlurStageCountAndWhetherToProcess) {
  KarvoRealTimeProcessor p(2, nullptr);
  EXPECT_EQ(p.CalculateBlurLevel(), 0);
  EXPECT_FALSE(p.shouldEnableProcess());
  p.setLensFilter(4);  // asks for 4 stages; 3 is the most drawn
  EXPECT_EQ(p.CalculateBlurLevel(), 3);
  p.setLensFilter(0);
  p.setBeauty(2);
  EXPECT_EQ(p.CalculateBlurLevel(), 3);
  EXPECT_TRUE(p.shouldEnableProcess());
  p.setBeauty(0);
  p.setDigitalZoom(1.5f);
  EXPECT_EQ(p.CalculateBlurLevel(), 0);
  EXPECT_TRUE(p.shouldEnableProcess());
  EXPECT_EQ(KarvoRealTimeProcessor::RealTimeProcessorVersion(), "1.0.1");
}

}  // namespace
