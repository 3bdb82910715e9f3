#pragma once

// Copying bytes between open files.
namespace platform {
namespace files {

// Copies everything from in (from its current offset) to out, retrying interrupted reads
// and writes and finishing partial writes. False on any read or write error; nothing is
// synced or closed.
bool copyDescriptor(int in, int out);

} // namespace files
} // namespace platform
