/*
 * Builds one fragment shader text by appending fixed pieces and the selected style's and lens's
 * pieces in a set order. Every piece passes through tShader, which deciphers stored texts and lets
 * plain source through. An id without a descriptor just adds no pieces of its own. Pieces are
 * joined without a separator, so one that ends in a line comment or a preprocessor directive must
 * bring its own newline.
 */
#include "streaming/filterengine/KarvoFilterGenerator.h"

#include "platform/foundation/Json.h"
#include "streaming/filterengine/KarvoCrypt.h"
#include "streaming/filterengine/KarvoFilterDescriptor.h"
#include "streaming/filterengine/KarvoShaderTexts.h"

namespace {

// Line breaks are accepted because Base64 is often wrapped. A plain piece made up solely of these
// characters would be taken for stored text, so plain source needs at least one other, such as a
// space or ";".
bool isBase64Text(const std::string& text) {
  for (const char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
                    c == '=' || c == '\n' || c == '\r';
    if (!ok) return false;
  }
  return true;
}

void appendPiece(std::string& out, const foundation::Value* d, const char* key) {
  if (!d) return;
  // A missing key or a value that isn't a string adds nothing, so a descriptor lists just the
  // pieces it has.
  const auto it = d->find(key);
  if (it != d->end() && it->is_string()) out += KarvoFilterGenerator::tShader(it->get<std::string>());
}

void appendFixed(std::string& out, const char* role) { out += KarvoFilterGenerator::tShader(karvo_shaders::text(role)); }

}  // namespace

std::string KarvoFilterGenerator::tShader(const std::string& text) {
  if (text.empty() || text[0] == ' ' || text[0] == '\t' || text[0] == '\n' || text[0] == '\r' || text[0] == '{') return text;
  // Plain GLSL (our shaders) always holds characters Base64 never does: pass it through.
  if (!isBase64Text(text)) return text;
  auto deciphered = KarvoCrypt().decryptText(text);
  // nullopt covers both a missing key and deciphered bytes that aren't UTF-8, and the text then
  // stays as stored. An empty result is not nullopt and makes the piece vanish.
  return deciphered ? *deciphered : text;
}

std::string KarvoFilterGenerator::generateShaderCode(std::int64_t styleIndex, std::int64_t lensIndex, int beauty,
                                                     int localToneMapping, bool isGLES3) {
  return generateShaderCode(styleIndex, lensIndex, beauty, localToneMapping, isGLES3,
                            KarvoFilterDescriptor::sharedInstance());
}

std::string KarvoFilterGenerator::generateShaderCode(std::int64_t styleIndex, std::int64_t lensIndex, int beauty,
                                                     int localToneMapping, bool isGLES3,
                                                     const KarvoFilterDescriptor& descriptors) {
  std::string out;
  out.reserve(262144);
  const foundation::Value* style = descriptors.styleDescriptor(styleIndex);
  const foundation::Value* lens = descriptors.lensDescriptor(lensIndex);
  const auto has = [](const foundation::Value* d, const char* key) { return d && d->contains(key); };

  if (isGLES3) {
    appendFixed(out, "head_first_es3");
    appendFixed(out, "head_shared");
    appendFixed(out, "head_es3");
  } else {
    appendFixed(out, "head_shared");
    appendFixed(out, "head_es2");
  }
  // Appended once even when both lens and style ask for it, and ahead of their own pieces, since
  // GLSL wants a name declared before its use.
  if (has(lens, "requirergbhsl") || has(style, "requirergbhsl")) appendFixed(out, "rgbhsl");
  appendPiece(out, lens, "lens_function");
  appendPiece(out, lens, "lensparameter");
  appendPiece(out, style, "styleparameter");
  appendFixed(out, "body_first");
  appendPiece(out, lens, "lenscode1");
  appendFixed(out, "body_second");
  // A lens with a "conflict" key, whatever its value, drops both beauty and tone mapping, even for
  // a style with "ForceHDR". Otherwise a nonzero "ForceHDR" brings in tone mapping although
  // localToneMapping is 0.
  if (!has(lens, "conflict")) {
    if (beauty != 0) appendFixed(out, "beauty");
    if (localToneMapping != 0 || descriptors.getStyleFilterForceHDR(styleIndex) != 0) appendFixed(out, "tonemapping");
  }
  appendPiece(out, lens, "lenscode2");
  appendPiece(out, style, "stylecode1");
  appendPiece(out, style, "stylecode2");
  appendPiece(out, style, "stylecode3");
  appendPiece(out, lens, "lenscode3");
  if (isGLES3) {
    appendFixed(out, "last_es3");
  } else {
    appendFixed(out, "last_es2");
    // Every "texture", also inside a longer word, becomes "texture2D".
    std::string rewritten;
    // This runs after the last append so that it covers every piece. Pieces must use the ES3
    // spelling, as "texture2D" would come out as "texture2D2D".
    rewritten.reserve(out.size() + out.size() / 8);
    std::size_t from = 0;
    for (std::size_t at = out.find("texture"); at != std::string::npos; at = out.find("texture", from)) {
      rewritten.append(out, from, at - from);
      rewritten += "texture2D";
      // Skips the 7 letters of "texture": in "a=texture(s,p)" the match is at 2, "a=" is copied
      // and the search goes on from 9. Replacements go into a separate string, so they are never
      // searched again.
      from = at + 7;
    }
    rewritten.append(out, from, std::string::npos);
    out = std::move(rewritten);
  }
  return out;
}
