// One listing of the running applications, as the watcher's hang pass makes it; prints how many
// it found. scripts/bench times it beside ps over the same processes.
#include "RunningApplications.h"

#include <cstdio>

int main()
{
    const auto apps = RunningApplications::all();
    std::printf("%lld\n", static_cast<long long>(apps.size()));
    return 0;
}
