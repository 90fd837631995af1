// The HTTP-DNS service's reply (one address per line) and how the player and publisher URLs
// are rewritten with the first address; the resolver configuration the DNS servers are read
// from. Any bytes as the reply, any text as the URL.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "network/KWLChinaNetCenterManager.h"
#include "network/KWLNetworkUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string url = input.ConsumeRandomLengthString(256);
  const std::string host = input.ConsumeRandomLengthString(64);
  const std::string body = input.ConsumeRemainingBytesAsString();

  const auto lines = KWLChinaNetCenterManager::addressLines(body);
  FUZZ_CHECK(!lines.empty());
  for (const auto& line : lines) FUZZ_CHECK(line.size() <= body.size());
  const auto rewritten = KWLChinaNetCenterManager::rewrittenURL("rtmp", lines.front(), url, host);
  if (rewritten) FUZZ_CHECK(rewritten->find(lines.front()) == 7);  // "rtmp://" then the address
  KWLChinaNetCenterManager::hostOfURL(url);
  KWLChinaNetCenterManager::pathOfURL(url);
  KWLChinaNetCenterManager::urlStringIsChinaNetCDN(url);

  KWLNetworkUtil::dnsIPsFromResolverConfiguration(body);
  return 0;
}
