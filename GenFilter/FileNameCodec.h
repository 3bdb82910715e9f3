#pragma once

#include <QByteArray>
#include <QString>

// Linux file names are bytes. The UTF-8 locale codec turns bytes that are not valid
// UTF-8 into replacement characters, after which the name names another file or none
// (a file named on the command line would be reported as missing). This codec decodes
// each such byte to a lone surrogate U+DC80..U+DCFF and encodes it back to the same
// byte, so that names from argv, listings and dialogs always reach the same file.
// Valid UTF-8 converts exactly as before; stream conversions (with a converter
// state) are left to the standard UTF-8 codec.
//
// Installs it as the locale codec when the locale's codec is UTF-8; returns whether it
// is installed. Called by the program entry before the command line is read.
bool installFileNameCodec();

// The conversions themselves, for the codec and its tests.
QString decodeFileNameBytes(const char* in, int length);
QByteArray encodeFileNameText(const QChar* in, int length);
