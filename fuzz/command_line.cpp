// Arbitrary arguments (split at NUL bytes) read as the program's command line: the walk
// ends, a refused line says why, and the start it selects agrees with the verdict.
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "GenFilter/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInput input(data, size);
    const CommandLineResult parsed = parseCommandLineArguments(input.texts());
    FUZZ_CHECK(parsed.ok || !parsed.error.isEmpty());
    FUZZ_CHECK((chooseStartSlot(parsed) == StartSlot::Quit) == !parsed.ok);
    launchModeFromText(input.text());
    return 0;
}
