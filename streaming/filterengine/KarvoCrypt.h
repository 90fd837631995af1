#pragma once
// The filter engine's text cipher: AES-128 in ECB mode without padding, Base64 outside.
// Shader texts are kept in plain text; this only turns a stored enciphered text back into
// source when one is met. Nothing it guards is secret. The key is a setting
// ("filter_engine"."shader_key" in the configuration file), installed at start; with none,
// nothing is deciphered and stored texts are used as they are. Any thread.
#include <optional>
#include <string>

class KarvoCrypt {
 public:
  // The configured key; empty when none is set.
  std::string find() const;
  // Sets the process-wide key (fewer than 16 bytes: no key).
  static void setKey(std::string key);
  // Enciphers the text's UTF-8 bytes: Base64 of the ciphertext, or nullopt when no key is
  // set or the length is not a multiple of 16 (the cipher writes nothing without padding).
  std::optional<std::string> encryptText(const std::string& text) const;
  // Deciphers Base64 text: the bytes written as text; empty when the cipher rejects the
  // length; nullopt when no key is set or the result is not valid UTF-8.
  std::optional<std::string> decryptText(const std::string& text) const;
  // operation 0 enciphers, 1 deciphers, with the first 16 bytes of `key`.
  std::optional<std::string> encrypt(const std::string& text, int operation, const std::string& key) const;
};
