// A fresh process whose first trims of the allocator come from several threads at once, as
// when players torn down together each hand their memory back on a thread of their own.
// Exits 0 when every thread trimmed and ended.
#include <atomic>
#include <thread>
#include <vector>

#include "platform/foundation/Allocator.h"

int main() {
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) {
      }
      foundation::releaseFreedMemory();
    });
  }
  for (auto& thread : threads) thread.join();
  return 0;
}
