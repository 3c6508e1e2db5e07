// CPU time for the benchmarks, which a loaded machine leaves as it is (wall time does not).
#pragma once

#include <sys/resource.h>
#include <time.h>

namespace ulma::banc {

// Seconds of CPU time on clock `c` (CLOCK_PROCESS_CPUTIME_ID, CLOCK_THREAD_CPUTIME_ID).
inline double cpu_horloge(clockid_t c = CLOCK_PROCESS_CPUTIME_ID) {
  timespec t{};
  clock_gettime(c, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Seconds of CPU time (user and system) of the children waited for so far.
inline double cpu_enfants() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  auto s = [](const timeval& v) { return static_cast<double>(v.tv_sec) + static_cast<double>(v.tv_usec) * 1e-6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

}  // namespace ulma::banc
