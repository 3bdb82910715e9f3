#pragma once

#include <QMetaType>
#include <QString>

// A file name with the position of its last '.', found on first need (-2 until then,
// -1 when the name has none). Ordered and matched like FolderString.
class FileNameString
{
public:
    FileNameString() = default;
    explicit FileNameString(const QString& name, int suffixPosition = -2)
        : text_(name), suffixPosition_(suffixPosition) {}

    const QString& toString() const { return text_; }
    bool isEmpty() const { return text_.isEmpty(); }

    // Index of the last '.' (computed and kept on first call), -1 when there is none.
    int suffixPosition() const;
    // The stored position without computing it (-2 when not computed yet).
    int storedSuffixPosition() const { return suffixPosition_; }
    void resetSuffixPosition() { suffixPosition_ = -2; }

    static int compare(const FileNameString& a, const FileNameString& b);
    bool operator==(const FileNameString& o) const { return compare(*this, o) == 0; }
    bool operator!=(const FileNameString& o) const { return !(*this == o); }
    bool operator<(const FileNameString& o) const { return compare(*this, o) < 0; }

private:
    QString text_;
    mutable int suffixPosition_ = -2;
};

Q_DECLARE_METATYPE(FileNameString)
