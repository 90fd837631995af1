// kwl_soak: the soak run's processes. See bench/soak/soak for the one command that runs it.
//   kwl_soak conduct --server <kwl-server> [--seconds 180] [--slot 30] [--viewers 20]
//                    [--actors 2] [--resources-every 300] [--work DIR]
//   kwl_soak measure --server <kwl-server> [--viewers 20,200] [--seconds 30] [--work DIR]
//   kwl_soak viewer|broadcaster|actor|load ...   (started by the conductor)
#include <cstdio>
#include <cstring>
#include <signal.h>

#include "bench/soak/SoakRoles.h"
#include "platform/foundation/Allocator.h"

int main(int argc, char** argv) {
  // As the kwl program does: the viewers' players are the product's.
  foundation::limitAllocatorArenas();
  signal(SIGPIPE, SIG_IGN);
  if (argc < 2) {
    std::fprintf(stderr, "usage: kwl_soak conduct|measure|viewer|broadcaster|actor|load [--option value]...\n");
    return 2;
  }
  const char* role = argv[1];
  if (std::strcmp(role, "conduct") == 0) return soak::runConductor(argc, argv);
  if (std::strcmp(role, "measure") == 0) return soak::runMeasure(argc, argv);
  if (std::strcmp(role, "viewer") == 0) return soak::runViewer(argc, argv);
  if (std::strcmp(role, "broadcaster") == 0) return soak::runBroadcaster(argc, argv);
  if (std::strcmp(role, "actor") == 0) return soak::runActor(argc, argv);
  if (std::strcmp(role, "load") == 0) return soak::runLoad(argc, argv);
  std::fprintf(stderr, "kwl_soak: unknown role %s\n", role);
  return 2;
}
