// The libFuzzer entry of one target, chosen by VORLANE_FUZZ_ENTRY when this file is compiled.
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_silence_output();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return VORLANE_FUZZ_ENTRY(data, size);
}
