// What threads cost for one stage: every frame drawn in full on a headless device of the given
// threads, and per frame the time, the processor time summed over all the process's threads
// (workers spinning or asleep included), and each phase's processor time; then the peak
// resident memory after the first frame and after the last. Beside it, a probe of how many
// cores the machine gives that many threads of plain arithmetic at the time of the run.
//   thread_cost STAGE_FILE THREADS [FRAMES] [all]     (THREADS 0: the device's default)
// `all`: every frame shared among all the threads, not as many as it needs.
// One line of figures a run; run it once for each thread count, in a process of its own, since
// the peak memory is the process's.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "render/renderer.h"
#include "support/stage_rig.h"

namespace {

using Clock = std::chrono::steady_clock;
volatile double gSink;  // keeps the probe's arithmetic

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double median(std::vector<double> d) {
    std::sort(d.begin(), d.end());
    return d.empty() ? 0.0 : d[(d.size() - 1) / 2];
}

// Rounds of arithmetic one thread finishes in `span`, on each of `threads` threads at once.
std::vector<long> arithmetic(int threads, std::chrono::milliseconds span) {
    std::vector<long> rounds(static_cast<std::size_t>(threads));
    std::atomic<bool> go{false};
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            const auto end = Clock::now() + span;
            long n = 0;
            for (double x = 1.0 + i; Clock::now() < end; ++n) {
                for (int k = 0; k < 20000; ++k) x = x * 1.0000001 + 1e-9;
                gSink = x;
            }
            rounds[static_cast<std::size_t>(i)] = n;
        });
    go = true;
    for (std::thread& t : pool) t.join();
    return rounds;
}

// How many cores' worth of arithmetic `threads` threads got: their rounds against one
// thread's alone, just before.
double coresFor(int threads) {
    const auto span = std::chrono::milliseconds(150);
    const double one = static_cast<double>(arithmetic(1, span)[0]);
    double all = 0;
    for (long n : arithmetic(threads, span)) all += static_cast<double>(n);
    return one > 0 ? all / one : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: thread_cost STAGE_FILE THREADS [FRAMES]\n");
        return 2;
    }
    const std::string stage = argv[1];
    const int threads = std::atoi(argv[2]);
    const int frames = argc > 3 ? std::max(2, std::atoi(argv[3])) : 30;
    const bool all = argc > 4 && std::string(argv[4]) == "all";
    const double cores = coresFor(
        threads > 0 ? threads
                    : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 16));

    quenlith::test::StageRig rig(threads, !all);
    rig.loadFile(stage);
    std::vector<double> wall, cpu, prepare, rasterise;
    double peakFirst = 0;
    for (int f = 1; f <= frames; ++f) {
        const quenlith::render::PhaseTimes before = quenlith::render::phaseTimes();
        const double cpuBefore = processCpuMs();
        const auto start = Clock::now();
        rig.frame();
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        cpu.push_back(processCpuMs() - cpuBefore);
        const quenlith::render::PhaseTimes after = quenlith::render::phaseTimes();
        prepare.push_back(static_cast<double>(after.prepareNs - before.prepareNs) * 1e-6);
        rasterise.push_back(static_cast<double>(after.rasteriseNs - before.rasteriseNs) * 1e-6);
        if (f == 1) peakFirst = peakMiB();
    }
    // The first frame is left out of the times: it finds the caches and buffers cold.
    wall.erase(wall.begin()), cpu.erase(cpu.begin());
    prepare.erase(prepare.begin()), rasterise.erase(rasterise.begin());
    std::printf(
        "threads %2d%s  frame %7.2f ms  cpu %7.2f ms  phase one %6.2f  phase two %6.2f  "
        "peak %6.1f MiB after frame 1, %6.1f after %d  (arithmetic probe: %.1f cores)\n",
        threads, all ? " all" : "", median(wall), median(cpu), median(prepare), median(rasterise),
        peakFirst, peakMiB(), frames, cores);
    return 0;
}
