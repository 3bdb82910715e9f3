#pragma once

#include <memory>

#include <QVariant>

#include "FrameworkLib/core/RequestServer.h"
#include "FrameworkLib/render/MediaCacheJobEntry.h"

class DisplayParams;
class MediaItem;
class ProgressAbortDelegate;

// What the render manager needs of the preview cache, which runs its jobs: a queue of
// render jobs whose results come back to a registered client.
class RenderJobServer : public RequestServer
{
public:
    // Queues a job for client under tag; false, queuing nothing, when the job is refused.
    virtual bool addJob(const MediaItem& item, const DisplayParams& displayParams, const MediaCacheJobEntry& job,
                        RequestClient* client, const QVariant& tag, std::shared_ptr<ProgressAbortDelegate> progress)
        = 0;
};
