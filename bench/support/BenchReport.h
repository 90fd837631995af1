#pragma once
// Helpers every benchmark prints its figures with. A figure from a shared machine means
// little without the machine's state next to it, and one run means little on its own, so
// benchmarks run alternated rounds and report the median with the range.
// Any thread; pure functions apart from reading the load average.
#include <string>
#include <vector>

namespace bench {

// "8 cores online, load average 1.52 1.20 0.98 (1, 5, 15 min)"
std::string machineState();
// "machine: " and the above.
std::string machineLine();

// A process's resident memory in KiB (VmRSS of /proc/<pid>/status); 0 when it cannot be read.
long residentKiB(int pid);

struct Spread {
  double median = 0;
  double min = 0;
  double max = 0;
  int count = 0;
};

// The median (the mean of the middle two for an even count) and range; zeros when empty.
Spread spreadOf(std::vector<double> values);

// "1.03 (0.98 - 1.10, 5 rounds)", each number with `printf` format `format` (e.g. "%.2f").
std::string describe(const Spread& spread, const char* format);

}  // namespace bench
