#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"
#include "FrameworkLib/mediaitems/SearchValue.h"

// Typed search text cut into free words, quoted phrases and recognised camera settings,
// e-mail addresses and folder fragments. Parses once, in the constructor; a copy carries
// its results with it.
class SearchTextParser
{
public:
    enum Option
    {
        SkipProperties = 1, // recognise no settings and no path fragments
        SkipExactTokens = 2, // leave quoted phrases in the text
    };
    using Options = qint32;
    using Properties = QHash<MediaItemPropertyID, SearchValue>;

    explicit SearchTextParser(const QString& text = QString(), Options options = 0);

    const QString& text() const { return text_; }
    Options options() const { return options_; }
    const QStringList& tokens() const { return tokens_; }
    const QStringList& exactTokens() const { return exactTokens_; }
    const Properties& properties() const { return properties_; }

    // Each extractor removes the first piece it recognises and returns the rest; when found
    // is false the text comes back unchanged and value means nothing.
    static QString extractISO(const QString& text, SearchValue& value, bool& found);
    static QString extractFStop(const QString& text, SearchValue& value, bool& found);
    static QString extractExposureTime(const QString& text, SearchValue& value, bool& found);
    static QString extractContactEmail(const QString& text, SearchValue& value, bool& found);
    static QString extractPath(const QString& text, SearchValue& value, bool& found);
    // Fills tokens with the inner text of each quoted phrase and returns the text without them.
    static QString extractExactTokens(const QString& text, QStringList& tokens);

    // Lower-cased, split at white space, "#" and "*", empty parts dropped; every other
    // character (quotes and punctuation included) stays in the tokens. The one rule that
    // cuts searched text and search text alike.
    static QStringList extractTokens(const QString& text);
    // True for the separator characters of extractTokens (ASCII white space, "#", "*").
    static bool isTokenSeparator(QChar c)
    {
        const ushort u = c.unicode();
        return u == ' ' || (u >= 0x09 && u <= 0x0D) || u == '#' || u == '*';
    }

    // A token with slashes that names folders rather than a date: four or more parts, or
    // up to three parts of which at least one is not a number.
    static bool isPathFragment(const QString& s);

private:
    void parse();

    QString text_;
    Options options_ = 0;
    QStringList tokens_;
    QStringList exactTokens_;
    Properties properties_;
};
