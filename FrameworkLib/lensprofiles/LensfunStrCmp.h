#pragma once

#include <QHash>
#include <QSet>
#include <QString>

class LensProfileDatabase;
namespace XML {
struct Lens;
}

// Compares two names as sets of words: twice the shared words over all words, in percent
// (0 to 100). With requireAllWords a name that lacks any pattern word scores 0. Built once
// from the pattern, read any number of times.
class LensfunFuzzyStrCmp
{
public:
    LensfunFuzzyStrCmp(const QString& pattern, bool requireAllWords);

    // The words of a text: runs of digits (with full stops), of punctuation, or of other
    // characters (lower-cased); lone punctuation other than * and + and a lone f dropped.
    static void Split(const QString& text, QSet<QString>& words);

    int FuzzyWordCompare(const QString& text) const;
    // The best score over the name and its names per language.
    int ComputeModelMatchScore(const QString& name, const QHash<QString, QString>& nameForLang) const;

    const QSet<QString>& words() const { return patternWords; }

private:
    bool requireAllWords;
    QSet<QString> patternWords;
};

// The pattern side of one lens search: the pattern record, a comparer of its model, its
// mounts and the mounts a store lists as compatible with them (not its own).
class LensMatcher
{
public:
    LensMatcher(LensProfileDatabase* store, const XML::Lens* pattern, bool requireAllWords);

    const XML::Lens* pattern;
    LensfunFuzzyStrCmp modelCompare;
    QSet<QString> patternMounts;
    QSet<QString> compatMounts;
};

// The score of a candidate lens against a search's pattern: 0 when it does not match,
// otherwise 1 to 112 from type, crop factor, focal and aperture agreement, mount, maker and
// model words; higher is better.
int LensMatchScore(const LensMatcher& matcher, const XML::Lens& candidate);
