// Arbitrary bytes read as a stored edit history (compressed or plain, as the first byte
// chooses): reading ends, an unreadable history is kept as stored, and a readable one
// writes a record that reads back to the same steps.
#include "FrameworkLib/mediaitems/MediaParamsHistory.h"
#include "FuzzCheck.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput::ensureApplication();
    const FuzzInput input(data, size);
    MediaParamsHistory::Serialized record;
    record.compressed = input.choice(2) == 1;
    record.history = input.afterChoice();
    MediaParamsHistory history;
    if (!history.deserialize(record))
        return 0;
    const MediaParamsHistory::History steps = history.history();
    if (history.storedHistoryUnreadable()) {
        FUZZ_CHECK(history.serialize(record.compressed).history == record.history);
        return 0;
    }
    FUZZ_CHECK(steps.index >= -1 && steps.index < steps.entries.size() + 1);
    MediaParamsHistory back;
    FUZZ_CHECK(back.deserialize(history.serialize(true)));
    FUZZ_CHECK(back.history() == steps);
    return 0;
}
