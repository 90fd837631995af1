/*
 * Takes the first usable identifier from the arguments, with the environment and the default as
 * fallbacks, and hands it to DataRoot, where KWLAppKey reads it.
 */
#include "app/core/KWLBundleIdentifier.h"

#include <cstdlib>
#include <string_view>

#include "platform/foundation/DataRoot.h"

std::string KWLBundleIdentifierFromArguments(int argc, const char* const* argv) {
  constexpr std::string_view kOption = "--bundle-id";
  for (int i = 1; argv && i < argc; ++i) {
    if (!argv[i]) continue;
    std::string_view arg = argv[i];
    // An option that comes last or has an empty value is passed over, and the scan goes on.
    if (arg == kOption && i + 1 < argc && argv[i + 1] && *argv[i + 1]) return argv[i + 1];
    // The extra 1 demands a character after the equals sign: "--bundle-id=" has 12 characters and
    // fails, "--bundle-id=a" has 13 and gives "a".
    if (arg.size() > kOption.size() + 1 && arg.substr(0, kOption.size()) == kOption && arg[kOption.size()] == '=') {
      return std::string(arg.substr(kOption.size() + 1));
    }
  }
  if (const char* env = std::getenv("KWL_BUNDLE_ID"); env && *env) return env;
  return KWLDefaultBundleIdentifier;
}

std::string KWLApplyBundleIdentifier(int argc, const char* const* argv) {
  std::string id = KWLBundleIdentifierFromArguments(argc, argv);
  foundation::DataRoot::shared().setBundleIdentifier(id);
  return id;
}
