// The kwl program. For now it prepares its data root and says where it is.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/foundation/DataRoot.h"
#include "platform/foundation/RunLoop.h"

int main(int argc, char** argv) {
  foundation::RunLoop::main();
  std::string bundleId = "com.qtx.qtx";
  if (const char* env = std::getenv("KWL_BUNDLE_ID"); env && *env) bundleId = env;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--bundle-id") == 0 && i + 1 < argc) bundleId = argv[++i];
    else if (std::strcmp(argv[i], "--data-root") == 0 && i + 1 < argc) foundation::DataRoot::shared().setRoot(argv[++i]);
  }
  auto& root = foundation::DataRoot::shared();
  root.setBundleIdentifier(bundleId);
  std::printf("kwl %s (%s)\ndata root: %s\n", KWL_VERSION, bundleId.c_str(), root.root().c_str());
  if (auto s = root.ensure(); !s) {
    std::fprintf(stderr, "kwl: %s\n", s.error().message.c_str());
    return 1;
  }
  return 0;
}
