/*
 * Enciphers or deciphers text with one process-wide key kept behind a mutex. The two text methods
 * take a copy of the key, stop with nullopt if it is empty, and hand over to encrypt, whose
 * operation number picks the direction. Enciphering runs cipher, then Base64; deciphering runs
 * Base64, cipher, then a UTF-8 check.
 */
#include "streaming/filterengine/KarvoCrypt.h"

#include <openssl/evp.h>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/Base64.h"

namespace {

bool validUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // extra is the number of continuation bytes the lead byte announces, with 9 marking an invalid
    // lead. 0xC3 0xA9 gives 1 and passes, while a lone 0xC3 fails the length test because 0 + 1
    // reaches the size of 1.
    const std::size_t extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 9;
    if (extra == 9 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace

namespace {

std::mutex& keyMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& configuredKey() {
  static std::string key;
  return key;
}

}  // namespace

std::string KarvoCrypt::find() const {
  std::lock_guard lock(keyMutex());
  // The copy is made while the lock is held, so a setKey on another thread can't change a key
  // already in use.
  return configuredKey();
}

void KarvoCrypt::setKey(std::string key) {
  std::lock_guard lock(keyMutex());
  configuredKey() = key.size() >= 16 ? std::move(key) : std::string();
}

std::optional<std::string> KarvoCrypt::encryptText(const std::string& text) const {
  const std::string key = find();
  if (key.empty()) return std::nullopt;
  return encrypt(text, 0, key);
}

std::optional<std::string> KarvoCrypt::decryptText(const std::string& text) const {
  const std::string key = find();
  if (key.empty()) return std::nullopt;  // no key: the stored text is used as it is
  return encrypt(text, 1, key);
}

std::optional<std::string> KarvoCrypt::encrypt(const std::string& text, int operation, const std::string& key) const {
  const bool decipher = operation == 1;
  std::string input;
  if (decipher) {
    auto decoded = foundation::base64Decode(text);
    // Text that isn't Base64 yields an empty string rather than nullopt, so a caller that falls
    // back to the stored text on nullopt doesn't do so here.
    if (!decoded) return std::string();
    input = std::move(*decoded);
  } else {
    input = text;
  }
  // Without padding the cipher takes whole 16-byte blocks only and writes nothing otherwise.
  std::string output;
  // encrypt is public and may be given a key that setKey never measured, so the length is tested
  // again: the cipher reads 16 bytes through the key pointer. A failed step leaves output empty.
  if (!input.empty() && input.size() % 16 == 0 && key.size() >= 16) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    std::vector<unsigned char> out(input.size() + 16);
    int written = 0, tail = 0;
    if (ctx && EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                 nullptr, decipher ? 0 : 1) == 1 &&
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
        EVP_CipherUpdate(ctx.get(), out.data(), &written, reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())) == 1 &&
        EVP_CipherFinal_ex(ctx.get(), out.data() + written, &tail) == 1) {
      output.assign(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(written + tail));
    }
  }
  // Empty output passes the UTF-8 check, so a failed decipher returns empty text, whereas a failed
  // encipher returns nullopt.
  if (decipher) {
    if (!validUtf8(output)) return std::nullopt;
    return output;
  }
  if (output.empty()) return std::nullopt;
  return foundation::base64Encode(output);
}
