// Replays a fuzz corpus through a target built without sanitizers and reports the slowest input:
// the lines the fuzzer found must each evaluate quickly, not merely without crashing.
//
//   replay_<target> <limit in ms> <corpus folder>...
//
// Each input runs three times and counts its fastest run, so that a stall of the machine is not
// mistaken for a slow input. Exits with 1 when an input is slower than the limit.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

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
                const auto start = std::chrono::steady_clock::now();
                LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
                const std::chrono::duration<double, std::milli> took
                    = std::chrono::steady_clock::now() - start;
                fastest = std::min(fastest, took.count());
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
