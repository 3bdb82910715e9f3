#include "FrameworkLib/util/FileNameString.h"

#include "FrameworkLib/util/FolderString.h"
#include "FrameworkLib/util/StringUtils.h"

int FileNameString::suffixPosition() const
{
    int position = suffixPosition_.load(std::memory_order_relaxed);
    if (position == -2) {
        position = text_.lastIndexOf(QLatin1Char('.'));
        suffixPosition_.store(position, std::memory_order_relaxed);
    }
    return position;
}

int FileNameString::compare(const FileNameString& a, const FileNameString& b)
{
    return ks_pathcmp(a.text_, b.text_);
}

int FolderString::compare(const FolderString& a, const FolderString& b)
{
    return ks_pathcmp(a.text_, b.text_);
}

FolderString FolderString::reparented(const FolderString& key, const FolderString& from, const FolderString& to)
{
    if (key.isEmpty() || from.isEmpty() || to.isEmpty() || !key.text_.startsWith(from.text_, Qt::CaseSensitive))
        return FolderString();
    return FolderString(to.text_ + key.text_.mid(from.text_.size()));
}
