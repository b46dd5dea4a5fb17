// bench-process-sample sample [REPEAT]: takes REPEAT process samples (default 1), as the speed
// page does, and prints the processes found and the time per sample.
// bench-process-sample memory [REPEAT]: the memory reading, REPEAT times (default 10000), and the
// time per call.
#include "PerformanceProbe.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    const bool sample = argc >= 2 && std::strcmp(argv[1], "sample") == 0;
    const bool memory = argc >= 2 && std::strcmp(argv[1], "memory") == 0;
    if ((!sample && !memory) || argc > 3) {
        std::fprintf(stderr, "usage: bench-process-sample sample|memory [REPEAT]\n");
        return 2;
    }
    const int repeat = argc == 3 ? std::max(1, std::atoi(argv[2])) : sample ? 1 : 10000;
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    qsizetype found = 0;
    quint64 used = 0;
    for (int i = 0; i < repeat; ++i) {
        if (sample)
            found = PerformanceProbe::sample().size();
        else
            used = PerformanceProbe::memory().used;
    }
    const double perCall = std::chrono::duration<double, std::micro>(clock::now() - start).count() / repeat;
    if (sample)
        std::printf("processes %lld, %.0f us per sample\n", static_cast<long long>(found), perCall);
    else
        std::printf("used %llu bytes, %.1f us per call\n", static_cast<unsigned long long>(used), perCall);
    return 0;
}
