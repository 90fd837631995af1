/*
 * Turns a receipt into signed JSON text and back. Signing writes the fields as one JSON text,
 * signs that text and wraps both in an outer object; verifying goes the other way and reads the
 * fields only once the signature matches.
 */
#include "server/money/StoreReceipt.h"
#include "server/core/BoundedJson.h"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace kwlserver {

using nlohmann::json;

namespace {

std::string hmacHex(const std::string& key, const std::string& message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
       message.size(), digest, &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first, so the byte 0x4f gives "4f"; a SHA-256 digest gives 64 characters.
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

}  // namespace

std::string StoreReceipt::mac(const std::string& key, const std::string& message) { return hmacHex(key, message); }

std::string StoreReceipt::sign(const std::string& key) const {
  // The payload travels as a text inside the outer JSON, so the verifier hashes exactly the signed
  // bytes, whatever the order of keys or spacing.
  const std::string payload = json{{"transaction_id", transactionId},
                                   {"product_id", productId},
                                   {"application_username", applicationUsername},
                                   {"purchase_ms", purchaseMs}}
                                  .dump();
  return json{{"payload", payload}, {"signature", hmacHex(key, payload)}}.dump();
}

std::optional<StoreReceipt> StoreReceipt::verify(const std::string& text, const std::string& key) {
  const json outer = BoundedJson::parse(text).value_or(json());
  if (!outer.is_object() || !outer.contains("payload") || !outer["payload"].is_string() ||
      !outer.contains("signature") || !outer["signature"].is_string()) {
    return std::nullopt;
  }
  const std::string payload = outer["payload"].get<std::string>();
  const std::string signature = outer["signature"].get<std::string>();
  const std::string expected = hmacHex(key, payload);
  // CRYPTO_memcmp reads the same length from both sides, so the sizes must match first. Its time
  // does not depend on where the bytes differ.
  if (signature.size() != expected.size() || CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0) {
    return std::nullopt;
  }
  const json p = BoundedJson::parse(payload).value_or(json());
  auto text_ = [&p](const char* k) -> std::optional<std::string> {
    // An empty text counts as missing.
    if (!p.is_object() || !p.contains(k) || !p[k].is_string() || p[k].get<std::string>().empty()) return std::nullopt;
    return p[k].get<std::string>();
  };
  StoreReceipt r;
  auto id = text_("transaction_id"), product = text_("product_id"), username = text_("application_username");
  // The text checks come first: they fail when the payload is no object, so purchase_ms is looked
  // up only in an object.
  if (!id || !product || !username || !p.contains("purchase_ms") || !p["purchase_ms"].is_number_integer()) {
    return std::nullopt;
  }
  r.transactionId = *id;
  r.productId = *product;
  r.applicationUsername = *username;
  r.purchaseMs = p["purchase_ms"].get<std::int64_t>();
  return r;
}

}  // namespace kwlserver
