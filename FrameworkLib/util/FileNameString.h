#pragma once

#include <QMetaType>
#include <QString>

#include <atomic>

// A file name with the position of its last '.', found on first need (-2 until then,
// -1 when the name has none). Ordered and matched like FolderString.
class FileNameString
{
public:
    FileNameString() = default;
    explicit FileNameString(const QString& name, int suffixPosition = -2) : text_(name), suffixPosition_(suffixPosition)
    {}
    FileNameString(const FileNameString& o) : text_(o.text_), suffixPosition_(o.storedSuffixPosition()) {}
    FileNameString& operator=(const FileNameString& o)
    {
        text_ = o.text_;
        suffixPosition_.store(o.storedSuffixPosition(), std::memory_order_relaxed);
        return *this;
    }

    const QString& toString() const { return text_; }
    bool isEmpty() const { return text_.isEmpty(); }

    // Index of the last '.' (computed and kept on first call), -1 when there is none.
    int suffixPosition() const;
    // The stored position without computing it (-2 when not computed yet).
    int storedSuffixPosition() const { return suffixPosition_.load(std::memory_order_relaxed); }
    void resetSuffixPosition() { suffixPosition_.store(-2, std::memory_order_relaxed); }

    static int compare(const FileNameString& a, const FileNameString& b);
    bool operator==(const FileNameString& o) const { return compare(*this, o) == 0; }
    bool operator!=(const FileNameString& o) const { return !(*this == o); }
    bool operator<(const FileNameString& o) const { return compare(*this, o) < 0; }

private:
    QString text_;
    // Filled from const calls that may run on several threads at once over one shared name.
    mutable std::atomic<int> suffixPosition_{-2};
};

Q_DECLARE_METATYPE(FileNameString)
