#pragma once
// Assembles the filter engine's post-process fragment program from fixed pieces and the
// pieces of the selected style and lens, and turns stored shader texts into source.
// No state: any thread.
#include <cstdint>
#include <string>

class KarvoFilterDescriptor;

class KarvoFilterGenerator {
 public:
  // A stored text as source: unchanged when empty, when it begins with a blank or "{", or when
  // it is plain text (anything but Base64: our own shaders are kept so); otherwise deciphered
  // with KarvoCrypt, or unchanged when the deciphered bytes are not UTF-8 (empty when the
  // cipher rejects it).
  static std::string tShader(const std::string& text);

  // The fragment text for a style, lens, beauty and tone-mapping type, for ES3 or ES2 (where
  // every "texture" becomes "texture2D"). `descriptors` defaults to the shared tables.
  static std::string generateShaderCode(std::int64_t styleIndex, std::int64_t lensIndex, int beauty, int localToneMapping,
                                        bool isGLES3);
  static std::string generateShaderCode(std::int64_t styleIndex, std::int64_t lensIndex, int beauty, int localToneMapping,
                                        bool isGLES3, const KarvoFilterDescriptor& descriptors);
};
