// The soak: plays the looping soak tale for ten million host steps (or the number given) and prints
// the resident memory after warm-up and at the end. Output from the library goes to /dev/null.
//   build/vorlane_soak [steps]
#include "soak/soak_play.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Resident set size in KiB, from /proc/self/statm.
long resident_kib() {
    long pages_total = 0;
    long pages_resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return -1;
    if (std::fscanf(statm, "%ld %ld", &pages_total, &pages_resident) != 2) pages_resident = -1;
    std::fclose(statm);
    return pages_resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

int main(int argc, char** argv) {
    long long steps = argc > 1 ? std::atoll(argv[1]) : 10000000;
    constexpr long long warm_up = 100000;
    constexpr long long report_every = 1000000;
    int saved_stdout = dup(1);
    int null_device = open("/dev/null", O_WRONLY);
    dup2(null_device, 1);
    close(null_device);
    FILE* report = fdopen(saved_stdout, "w");

    vorlane_initialize_export();
    Soak_Host host;
    if (!soak_start(host)) {
        std::fprintf(stderr, "the soak script did not start\n");
        return 1;
    }
    long start_kib = resident_kib();
    if (!soak_play(host, warm_up)) return 1;
    long warm_kib = resident_kib();
    long peak_kib = warm_kib;
    std::fprintf(report, "start %ld KiB, after %lld warm-up steps %ld KiB\n", start_kib, warm_up, warm_kib);
    std::fflush(report);
    for (long long done = warm_up; done < steps;) {
        long long chunk = steps - done < report_every ? steps - done : report_every;
        if (!soak_play(host, chunk)) {
            std::fprintf(stderr, "the tale stopped after %lld steps\n", done);
            return 1;
        }
        done += chunk;
        long now_kib = resident_kib();
        if (now_kib > peak_kib) peak_kib = now_kib;
        std::fprintf(report, "%lld steps: %ld KiB\n", done, now_kib);
        std::fflush(report);
    }
    long end_kib = resident_kib();
    std::fprintf(report, "end %ld KiB, peak %ld KiB, growth after warm-up %ld KiB (checksum %g)\n", end_kib,
                 peak_kib, peak_kib - warm_kib, host.checksum);
    vorlane_free();
    // A few hundred KiB of growth after warm-up is the limit.
    return peak_kib - warm_kib > 256 ? 1 : 0;
}
