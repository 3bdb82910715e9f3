#include "FrameworkLib/util/FileNameString.h"

#include "FrameworkLib/util/FolderString.h"
#include "FrameworkLib/util/StringUtils.h"

int FileNameString::suffixPosition() const
{
    if (suffixPosition_ == -2)
        suffixPosition_ = text_.lastIndexOf(QLatin1Char('.'));
    return suffixPosition_;
}

int FileNameString::compare(const FileNameString& a, const FileNameString& b)
{
    return ks_pathcmp(a.text_, b.text_);
}

int FolderString::compare(const FolderString& a, const FolderString& b)
{
    return ks_pathcmp(a.text_, b.text_);
}
