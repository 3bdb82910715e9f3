#pragma once

#include <exception>

// The metadata layer's own failure type: no message, no code. The layer's open and read
// operations catch it by type (beside the metadata library's own errors) and treat the file
// as unreadable; it never leaves them.
class MetadataException : public std::exception
{};
