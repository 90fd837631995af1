/*
 * Turns texts into short digest names and remembers each result in one process-wide map, which is
 * reached only under gMutex.
 */
#include "streaming/filterengine/KarvoHash.h"

#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <mutex>

namespace {
std::mutex gMutex;
std::map<std::string, std::string>& cache() {
  static std::map<std::string, std::string> c;
  return c;
}
}  // namespace

std::string KarvoHash::md5(const std::string& text) {
  {
    std::lock_guard lock(gMutex);
    if (auto it = cache().find(text); it != cache().end()) return it->second;
  }
  // The digest is computed with gMutex released, so two threads may hash the same new text;
  // emplace then keeps the first entry, and both results are equal.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  std::string out = "m";
  for (int i = 0; i < 8; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", digest[i]);
    out += hex;
  }
  std::lock_guard lock(gMutex);
  cache().emplace(text, out);
  return out;
}

std::string KarvoHash::hashName(const char* text) { return text ? md5(text) : std::string(); }

std::size_t KarvoHash::cachedCount() {
  std::lock_guard lock(gMutex);
  return cache().size();
}
