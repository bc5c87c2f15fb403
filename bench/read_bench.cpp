// The construct file reader's speed on the stages the program is given: the example and the
// 1,000-object stage, read from memory as the loading state reads the file's bytes.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "stagefile/construct_table.h"

namespace {

std::string fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void readStage(benchmark::State& state, const std::string& path) {
    const std::string bytes = fileBytes(path);
    std::size_t rows = 0;
    for (auto _ : state) {
        std::istringstream in(bytes);
        const ConstructTable table = readConstructTable(in);
        rows = table.size();
        benchmark::DoNotOptimize(table.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK_CAPTURE(readStage, example, std::string(QUENLITH_SOURCE_DIR "/data/stage02.dat"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(readStage, objects_1000, std::string(QUENLITH_STAGES_DIR "/stage-1000.dat"))
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
