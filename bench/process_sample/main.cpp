// bench-process-sample sample [REPEAT]: REPEAT process samples (default 1), each from nothing as
// PerformanceProbe::sample() takes one, and prints the processes found and the time per sample.
// bench-process-sample passes [REPEAT]: one reader kept over REPEAT readings (default 10), as the
// speed page's sampler keeps it; the first reading's time and that of each later one.
// bench-process-sample memory [REPEAT]: the memory reading, REPEAT times (default 10000), and the
// time per call.
// Built from the kernel reader's own sources: the engine's library would load Qt Gui, QML and
// the network, which a sample does not use.
#include "KernelStatistics.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    const char *mode = argc >= 2 ? argv[1] : "";
    const bool sample = std::strcmp(mode, "sample") == 0;
    const bool passes = std::strcmp(mode, "passes") == 0;
    const bool memory = std::strcmp(mode, "memory") == 0;
    if ((!sample && !passes && !memory) || argc > 3) {
        std::fprintf(stderr, "usage: bench-process-sample sample|passes|memory [REPEAT]\n");
        return 2;
    }
    const int repeat = argc == 3 ? std::max(1, std::atoi(argv[2])) : sample ? 1 : passes ? 10 : 10000;
    using clock = std::chrono::steady_clock;
    const auto micros = [](clock::time_point from) {
        return std::chrono::duration<double, std::micro>(clock::now() - from).count();
    };
    if (passes) {
        KernelStatistics::ProcessReader reader;
        auto start = clock::now();
        qsizetype found = reader.read().size();
        const double first = micros(start);
        start = clock::now();
        for (int i = 1; i < repeat; ++i)
            found = reader.read().size();
        std::printf("processes %lld, first reading %.0f us, each later one %.0f us\n", static_cast<long long>(found),
                    first, repeat > 1 ? micros(start) / (repeat - 1) : 0.0);
        return 0;
    }
    const auto start = clock::now();
    qsizetype found = 0;
    quint64 total = 0;
    for (int i = 0; i < repeat; ++i) {
        if (sample)
            found = KernelStatistics::processes().size();
        else
            total = KernelStatistics::memory().physicalBytes;
    }
    const double perCall = micros(start) / repeat;
    if (sample)
        std::printf("processes %lld, %.0f us per sample\n", static_cast<long long>(found), perCall);
    else
        std::printf("physical memory %llu bytes, %.1f us per call\n", static_cast<unsigned long long>(total), perCall);
    return 0;
}
