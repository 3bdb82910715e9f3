#pragma once

#include <QSize>
#include <QString>

// Value record of one preview-cache job. Only what the render framework
// needs so far; the preview cache completes it.
struct MediaCacheJobEntry
{
    int jobType = 0;
    bool applySettings = false;
    QSize size;
};

// Name of a job type; it is the last part of every render-cache key. Types
// without a name give an empty text.
QString mediaCacheJobTypeName(int jobType);
