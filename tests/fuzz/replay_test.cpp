// Replays every kept fuzz input (the seed corpus and the inputs that once found a fault) through the
// fuzz targets' own entry points, in every build and without libFuzzer, on a host's 1 MiB stack.
#include "fuzz/fuzz_targets.h"

#include "support/capture.h"
#include "support/small_stack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Each row of the table below becomes one parameterised test, which gathers the files under the
// row's name from two folders and hands each file's bytes to the row's entry function.
struct Target {
    const char* name;
    int (*entry)(const std::uint8_t*, std::size_t);
};

// The name is both folder name and test name suffix, so it must be unique and keep to letters,
// digits and underscores.
constexpr Target targets[] = {
    {"option_reader", fuzz_option_reader},
    {"lexer", fuzz_lexer},
    {"parser", fuzz_parser},
    {"pipeline", fuzz_pipeline},
    {"host_interface", fuzz_host_interface},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Target's namespace;
// without it a parameter prints as raw bytes.
void PrintTo(const Target& target, std::ostream* stream) {
    *stream << target.name;
}

std::vector<std::filesystem::path> kept_inputs(const std::string& target) {
    std::vector<std::filesystem::path> inputs;
    for (const char* folder : {"corpus", "regressions"}) {
        std::filesystem::path directory = std::filesystem::path(VORLANE_FUZZ_DIR) / folder / target;
        // directory_iterator throws on a missing folder, so a target may have just one of the two.
        if (!std::filesystem::is_directory(directory)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(directory))
            if (entry.is_regular_file() && entry.path().filename() != ".gitkeep")
                inputs.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes replays run in a repeatable order.
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

class FuzzReplay : public testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, EveryKeptInputRunsClean) {
    std::vector<std::filesystem::path> inputs = kept_inputs(GetParam().name);
    // With no files the loop below would pass without running anything, for example after a folder
    // is renamed.
    EXPECT_FALSE(inputs.empty()) << "no kept inputs for " << GetParam().name;
    for (const std::filesystem::path& path : inputs) {
        SCOPED_TRACE(path.string());
        std::string bytes = read_file(path.string());
        discard_stdout([&] {
            run_on_small_stack([&] {
                (void)GetParam().entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            });
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, testing::ValuesIn(targets),
                         [](const testing::TestParamInfo<Target>& target) {
                             return std::string(target.param.name);
                         });

} // namespace
