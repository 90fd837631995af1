/*
 * Turns raw measurements into the text a benchmark prints. Timings go through spreadOf, which
 * reduces them to a Spread, and then describe, which renders it in the caller's number format.
 * Machine load and a process's resident memory are read afresh from the system at each call.
 */
#include "bench/support/BenchReport.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace bench {

std::string machineState() {
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  double load[3] = {0, 0, 0};
  char text[160];
  if (getloadavg(load, 3) == 3) {
    std::snprintf(text, sizeof text, "%ld cores online, load average %.2f %.2f %.2f (1, 5, 15 min)", cores, load[0],
                  load[1], load[2]);
  } else {
    std::snprintf(text, sizeof text, "%ld cores online, load average unknown", cores);
  }
  return text;
}

std::string machineLine() { return "machine: " + machineState(); }

long residentKiB(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // Matching at position 0 accepts only a line that starts with the key. atol skips the padding
    // and stops at the unit, so "VmRSS:   1234 kB" gives 1234.
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

Spread spreadOf(std::vector<double> values) {
  Spread s;
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // {4, 1, 3, 2} sorts to 1, 2, 3, 4, so the median is (2 + 3) / 2 = 2.5.
  s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  s.min = values.front();
  s.max = values.back();
  s.count = static_cast<int>(n);
  return s;
}

std::string describe(const Spread& spread, const char* format) {
  // `format` must take exactly one double; text beyond 63 characters is cut.
  auto number = [format](double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return std::string(text);
  };
  return number(spread.median) + " (" + number(spread.min) + " - " + number(spread.max) + ", " +
         std::to_string(spread.count) + (spread.count == 1 ? " round)" : " rounds)");
}

}  // namespace bench
