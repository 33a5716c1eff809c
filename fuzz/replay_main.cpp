// Replays a fuzz corpus through a target built without sanitizers and reports the slowest input:
// the lines the fuzzer found must each evaluate quickly, not merely without crashing.
//
//   replay_<target> <limit in ms> <corpus folder>...
//
// Each input's time is the processor time of its run, which other programs on a loaded machine
// do not lengthen; it runs three times and counts its fastest run, so that a stall (a page
// fault, a cold cache) is not mistaken for a slow input either. Exits with 1 when an input is
// slower than the limit.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <time.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

// The processor time the program has used, in milliseconds.
double processorMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <limit-ms> <corpus-folder>...\n", argv[0]);
        return 2;
    }
    const double limitMs = std::stod(argv[1]);
    double slowestMs = 0;
    std::string slowestPath;
    std::size_t inputs = 0;
    for (int a = 2; a < argc; ++a) {
        if (!std::filesystem::is_directory(argv[a]))
            continue;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(argv[a])) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream file(entry.path(), std::ios::binary);
            const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                                  std::istreambuf_iterator<char>());
            double fastest = 1e300;
            for (int run = 0; run < 3; ++run) {
                const double start = processorMilliseconds();
                LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
                fastest = std::min(fastest, processorMilliseconds() - start);
            }
            ++inputs;
            if (fastest > slowestMs) {
                slowestMs = fastest;
                slowestPath = entry.path().string();
            }
        }
    }
    std::printf("%zu inputs; slowest %.3f ms (%s)\n", inputs, slowestMs, slowestPath.c_str());
    if (slowestMs > limitMs) {
        std::printf("slower than the limit of %.1f ms\n", limitMs);
        return 1;
    }
    return 0;
}
