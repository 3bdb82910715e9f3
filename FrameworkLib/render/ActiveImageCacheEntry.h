#pragma once

#include <memory>

#include <QList>
#include <QString>
#include <QVariant>

class KSImageBuffer;

// One kept stage output of the active item, with the parameter values that made it.
struct ActiveImageCacheEntry
{
    QString key;
    std::shared_ptr<KSImageBuffer> image;
    QVariant state;
    // Set by the preview cache when the state is known but the image is not
    // available for the asked rectangles; never a cache hit.
    bool imageMissing = false;
    int lastUse = -1;
};

std::shared_ptr<ActiveImageCacheEntry> makeRenderCacheEntry(const std::shared_ptr<KSImageBuffer>& image,
                                                            const QList<QVariant>& state);
