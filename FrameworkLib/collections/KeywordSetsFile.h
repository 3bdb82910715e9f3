#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "FrameworkLib/virtualpaths/VirtualPathsPreset.h"

// The keyword manager's documents: its file of keyword sets, and the one-set JSON and
// tab-indented text that sets are exported as and imported from. All of them are outside
// input: sizes are capped and every level is checked on the way in.
class KeywordSetsFile
{
public:
    // Larger documents are not read.
    static constexpr qint64 maxSize = 16 * 1024 * 1024;

    struct Set
    {
        QString name;
        VirtualPathList keywords; // in document order
    };

    // A keyword whose every level reads back as one level; names from files may hold ";"
    // (it becomes a space), typed names may not.
    static bool isAcceptable(const VirtualPath& keyword,
                             VirtualPath::NameSource source = VirtualPath::NameSource::Stored);

    // A keyword from levels the user typed, refused (false) when a level is blank or holds
    // "|" or ";": a path would silently change them.
    static bool typedKeyword(const QStringList& levels, VirtualPath* keyword);

    // The sets file: false when it is not a JSON object. Sets without a name or with a name
    // seen before are skipped, and so are keywords that are not arrays of levels or hold an
    // unacceptable level; empty levels are dropped. skipped counts the keywords left out.
    static bool decode(const QByteArray& bytes, QList<Set>* sets, int* skipped = nullptr);
    // Compact, sets in name order so that the same sets give the same bytes.
    static QByteArray encode(const QList<VirtualPathsPreset>& sets);

    // One set as a JSON document; false on a parse error, a document over the cap, or an
    // empty name.
    static bool decodeSet(const QByteArray& bytes, Set* set, int* skipped = nullptr);
    // Tab-indented lines into keywords: a line one tab deeper than the one before is its
    // child, a deeper one starts at the top again; blank lines and unacceptable levels are
    // skipped.
    static VirtualPathList decodeText(const QStringList& lines, int* skipped = nullptr);
    // Splits a text document into lines (UTF-8, "\n" or "\r\n"); empty beyond the cap.
    static QStringList textLines(const QByteArray& bytes);

    static QByteArray keywordsToJson(const QString& name, const VirtualPathList& keywords);
    static QByteArray keywordsToText(const QString& name, const VirtualPathList& keywords);

    // A file name for an exported set: one path component whatever the set is called.
    static QString exportFileName(const QString& setName, const QString& suffix);
};
