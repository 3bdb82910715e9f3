#pragma once

#include <QMetaType>
#include <QString>

// A folder path ending in '/', ordered and matched with ks_pathicmp; ties between texts
// that differ only in letter case are broken exactly (two folders on Linux).
class FolderString
{
public:
    FolderString() = default;
    explicit FolderString(const QString& folder) : text_(folder) {}

    const QString& toString() const { return text_; }
    bool isEmpty() const { return text_.isEmpty(); }

    static int compare(const FolderString& a, const FolderString& b);
    // to followed by what key has after from, when all three are non-empty and key starts
    // with exactly from (letter case included: /Photos/ does not cover /photos/x/);
    // otherwise the empty folder.
    static FolderString reparented(const FolderString& key, const FolderString& from, const FolderString& to);
    bool operator==(const FolderString& o) const { return compare(*this, o) == 0; }
    bool operator!=(const FolderString& o) const { return !(*this == o); }
    bool operator<(const FolderString& o) const { return compare(*this, o) < 0; }

private:
    QString text_;
};

Q_DECLARE_METATYPE(FolderString)
