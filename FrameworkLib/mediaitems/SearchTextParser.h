#pragma once

#include <QString>
#include <QStringList>

// The one rule that cuts searched text and search text into tokens, so that a word typed
// in a search and the same word in an item's text are cut alike.
class SearchTextParser
{
public:
    // Lower-cased, split at white space, "#" and "*", empty parts dropped; every other
    // character (quotes and punctuation included) stays in the tokens.
    static QStringList extractTokens(const QString& text);
};
