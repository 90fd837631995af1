/*
 * Turns the server's stored secret into separate keys for separate uses. A start with a key file
 * decodes its text; a start without one generates the text, stores it and decodes it the same way,
 * so a later start that reads the file back gets the same secret. Every derived key is computed
 * from that secret alone and the name of its use.
 */
#include "server/core/ServerKey.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "server/core/Secrets.h"
#include "server/core/VerificationFiles.h"

namespace kwlserver {

namespace {

constexpr std::size_t kServerKeyBytes = 32;
constexpr std::size_t kServerKeyFileLimit = 1024;  // a key file is 65 bytes; read no more than this

// Exactly 64 digits, lowercase only: "0a" becomes 0 * 16 + 10 = 10, while "0A" fails the whole
// text.
std::optional<std::string> serverKeyFromHex(const std::string& text) {
  if (text.size() != kServerKeyBytes * 2) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int value = 0;
    for (std::size_t j = i; j < i + 2; ++j) {
      const char c = text[j];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) return std::nullopt;
      value = value * 16 + digit;
    }
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

}  // namespace

std::optional<ServerKey> ServerKey::loadOrMake(const std::string& path, std::string* error) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (in) {
      text.resize(kServerKeyFileLimit);
      in.read(text.data(), static_cast<std::streamsize>(text.size()));
      text.resize(static_cast<std::size_t>(in.gcount()));
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // A file that could not be opened leaves the text empty, which fails the length check here, so
    // it is reported rather than overwritten.
    auto secret = serverKeyFromHex(text);
    if (!secret) {
      if (error) *error = path + ": not a key of 64 hexadecimal digits (move it away to make a new one)";
      return std::nullopt;
    }
    ::chmod(path.c_str(), 0600);
    return ServerKey(std::move(*secret));
  }
  const std::string text = Secrets::randomHex(kServerKeyBytes);
  if (!VerificationFiles::writePrivateFile(path, text + "\n")) {
    if (error) *error = path + ": the server's key cannot be written";
    return std::nullopt;
  }
  // Dereferenced unchecked: this relies on randomHex giving two lowercase digits per byte.
  return ServerKey(*serverKeyFromHex(text));
}

ServerKey ServerKey::random() { return ServerKey(*serverKeyFromHex(Secrets::randomHex(kServerKeyBytes))); }

std::string ServerKey::derive(std::string_view purpose) const {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The same purpose gives the same key for the same secret, so rewording a purpose invalidates
  // whatever was sealed or signed under it.
  HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
       reinterpret_cast<const unsigned char*>(purpose.data()), purpose.size(), digest, &length);
  return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace kwlserver
