#pragma once

#include <memory>

#include <QSize>
#include <QString>

#include "FrameworkLib/color/ColorManager.h"
#include "kslib/KSRect.h"

// Value record of one preview-cache job. Only what the render framework
// needs so far; the preview cache completes it.
struct MediaCacheJobEntry
{
    int jobType = 0;
    bool applySettings = false; // run the edit's processing
    QSize size; // requested size in device pixels
    IntRect rect; // the region, when the render does not fit the requested size
    bool fitToSize = true; // the render's size follows size, else rect
    bool renderFlag = true; // handed on to the render the cache runs
    int outputMaxValue = -1; // -1: the cache's choice; 255: 8-bit output
    std::shared_ptr<ColorManager::ColorProfileWrapper> outputProfile; // none: the cache's choice
    int jobId = nextJobId();

    // A new id for every record made, from any thread.
    static int nextJobId();
};

// Name of a job type; it is the last part of every render-cache key. Types
// without a name give an empty text.
QString mediaCacheJobTypeName(int jobType);
