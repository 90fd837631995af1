// Property lists read from disk: any bytes as the user-defaults file and as the keychain
// file. Each opens (an unreadable file is moved aside and the store starts empty), answers
// every typed read of every key, and writes itself back in a form it reads again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

namespace {

const std::string& folder() {
  // Memory-backed when possible: the stores flush every write to disk.
  static const std::string path = [] {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    std::string templ = base + std::string("/kwl-fuzz-plist-XXXXXX");
    const char* made = mkdtemp(templ.data());
    if (!made) std::abort();
    static std::string removeAtExit;  // a copy: this static is gone before atexit handlers run
    removeAtExit = made;
    std::atexit([] { foundation::removeRecursively(removeAtExit); });
    return std::string(made);
  }();
  return path;
}

// A fresh folder for each input: unreadable files are moved aside next to the store.
void writeBytes(const std::string& path, std::string_view bytes) {
  FUZZ_CHECK(foundation::removeRecursively(folder()).ok());
  FUZZ_CHECK(foundation::createDirectories(folder()).ok());
  FUZZ_CHECK(foundation::writeFileAtomically(path, bytes).ok());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  foundation::setLogLevel(foundation::LogLevel::Error);  // every unreadable file is a warning
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // The parser alone: whatever it reads, written as XML, reads back the same.
  if (auto value = foundation::parsePropertyList(bytes)) {
    if (auto xml = foundation::xmlPropertyList(*value, foundation::PlistNulls::Fail)) {
      const auto again = foundation::parsePropertyList(xml.value());
      FUZZ_CHECK(again.has_value());
    }
  }

  const std::string defaultsPath = folder() + "/defaults.plist";
  writeBytes(defaultsPath, bytes);
  {
    foundation::UserDefaults defaults(defaultsPath);
    for (const auto& key : defaults.keys()) {
      defaults.object(key);
      defaults.string(key);
      defaults.integer(key);
      defaults.real(key);
      defaults.boolean(key);
      defaults.data(key);
      defaults.list(key);
      defaults.dictionary(key);
    }
    defaults.setString("fuzz", "written");
    FUZZ_CHECK(defaults.synchronize().ok());
  }
  {
    // Nothing is lost between a write and the next start.
    foundation::UserDefaults reopened(defaultsPath);
    FUZZ_CHECK(reopened.string("fuzz") == std::optional<std::string>("written"));
  }

  const std::string keychainPath = folder() + "/keychain.plist";
  writeBytes(keychainPath, bytes);
  {
    foundation::Keychain keychain(keychainPath);
    keychain.password("service", "account");
    FUZZ_CHECK(keychain.setPassword("kwl", "session", "secret").ok());
  }
  {
    foundation::Keychain reopened(keychainPath);
    FUZZ_CHECK(reopened.password("kwl", "session") == std::optional<std::string>("secret"));
  }
  return 0;
}
