#pragma once

#include <QString>

// A preset's stored name as the user reads it: without its "<group>: " prefix, with " > "
// for the first "__" and the file-name escapes ("-10-" for "'", "-1-" for "\\", "-2-" for
// ":" ...) undone. The preset library and the descriptions of edits both show it.
QString presetDisplayText(const QString& text);
