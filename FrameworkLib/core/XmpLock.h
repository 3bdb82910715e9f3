#pragma once

class QMutex;

// The lock callback handed to the XMP parser: it locks or unlocks the mutex
// the parser passes back as its data pointer (no mutex: nothing).
void xmpLockCallback(void* mutex, bool lock);
// The process-wide mutex that serialises the metadata library's own data.
QMutex* xmpParserMutex();
