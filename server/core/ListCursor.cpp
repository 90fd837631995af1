/*
 * Turns a list position into text for a path and back. seal() encrypts the position under a fresh
 * nonce, authenticates the list's name with it, and encodes nonce, ciphertext and tag as one
 * string. open() undoes these steps in reverse and answers none at the first that fails, so
 * parsePosition() sees only text whose tag matched.
 */
#include "server/core/ListCursor.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>

namespace kwlserver {

namespace {

constexpr std::size_t kCursorNonceBytes = 12;
constexpr std::size_t kCursorTagBytes = 16;
constexpr const char* kCursorAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Base64 without '=' padding. Bits already written stay in `bits` until they shift out at the top;
// the mask keeps them out of the next character. The single byte 0xFF becomes "_w": six ones, then
// the two left over with four zeros behind them.
std::string cursorText(const std::string& bytes) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (unsigned char b : bytes) {
    bits = (bits << 8) | b;
    count += 8;
    while (count >= 6) {
      count -= 6;
      out.push_back(kCursorAlphabet[(bits >> count) & 0x3F]);
    }
  }
  if (count > 0) out.push_back(kCursorAlphabet[(bits << (6 - count)) & 0x3F]);
  return out;
}

// Bits left over at the end are dropped unchecked, so "_w" and "_x" both give the byte 0xFF.
std::optional<std::string> cursorBytes(std::string_view text) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int value = -1;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '-') value = 62;
    else if (c == '_') value = 63;
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

const unsigned char* cursorData(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

// One line per key, absent ones too. dump() keeps a string's quotes and escapes its line breaks,
// so the number 5 and the string "5" name different lists and no parameter's value can pass for
// another line.
std::string ListCursor::listOf(const std::string& operation, std::optional<std::int64_t> user,
                               const nlohmann::json& params) {
  std::string list = operation + "\n" + (user ? std::to_string(*user) : std::string("-"));
  for (const char* key :
       {"user_id", "broadcast_id", "photo_id", "conversation_id", "group_id", "tag_id", "q", "duration", "order_dir"}) {
    const auto it = params.is_object() ? params.find(key) : params.end();
    list += std::string("\n") + key + "=" + (it == params.end() ? std::string() : it->dump());
  }
  return list;
}

std::string ListCursor::seal(const std::string& key, const std::string& list, const ListPosition& position) {
  const std::string plain = positionText(position);
  // GCM protects nothing reliably once a nonce repeats under one key, so each call draws a new
  // one.
  std::string nonce(kCursorNonceBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), static_cast<int>(nonce.size())) != 1) {
    throw std::runtime_error("the system's random generator failed");
  }
  CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string sealed(plain.size(), '\0');
  std::string tag(kCursorTagBytes, '\0');
  int length = 0, last = 0;
  // The list's name goes in with a null output: authenticated, but not part of the result. It must
  // precede the plaintext, and the tag can be read only after the final step.
  const bool ok =
      ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, cursorData(key), cursorData(nonce)) == 1 &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &length, cursorData(list), static_cast<int>(list.size())) == 1 &&
      EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(sealed.data()), &length, cursorData(plain),
                        static_cast<int>(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(sealed.data()) + length, &last) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag.size()), tag.data()) == 1;
  if (!ok || key.size() != 32) throw std::runtime_error("a list position could not be sealed");
  return cursorText(nonce + sealed + tag);
}

std::optional<ListPosition> ListCursor::open(const std::string& key, const std::string& list, std::string_view text) {
  if (text.empty() || text.size() > kMaxText || key.size() != 32) return std::nullopt;
  const auto bytes = cursorBytes(text);
  // At least one sealed byte must lie between nonce and tag. Encoding the bytes again leaves each
  // cursor a single accepted spelling, since cursorBytes() ignores stray end bits.
  if (!bytes || bytes->size() <= kCursorNonceBytes + kCursorTagBytes || cursorText(*bytes) != text) {
    return std::nullopt;
  }
  const std::string nonce = bytes->substr(0, kCursorNonceBytes);
  const std::string sealed = bytes->substr(kCursorNonceBytes, bytes->size() - kCursorNonceBytes - kCursorTagBytes);
  std::string tag = bytes->substr(bytes->size() - kCursorTagBytes);
  CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string plain(sealed.size(), '\0');
  int length = 0, last = 0;
  // The tag must be set before the final step, which compares it; until that succeeds, `plain`
  // holds unverified bytes.
  const bool ok =
      ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, cursorData(key), cursorData(nonce)) == 1 &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &length, cursorData(list), static_cast<int>(list.size())) == 1 &&
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &length, cursorData(sealed),
                        static_cast<int>(sealed.size())) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()), tag.data()) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + length, &last) == 1;
  if (!ok) return std::nullopt;
  return parsePosition(plain);
}

}  // namespace kwlserver
