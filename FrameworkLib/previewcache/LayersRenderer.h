#pragma once

#include <memory>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPixmap>
#include <QSize>
#include <QVariant>

#include "FrameworkLib/color/ColorManager.h"

class MediaItem;
class RenderManager;

// The thumbnails of the layers list: one render of every layer of an image at thumbnail size,
// turned into a pair of pixmaps per layer (the layer's image, its mask) and handed on with one
// signal per request. GUI thread only; talks to the preview cache through the render manager.
class LayersRenderer : public QObject
{
    Q_OBJECT
public:
    explicit LayersRenderer(RenderManager* manager, QObject* parent = nullptr);

    // Asks for the layers of item at size logical pixels of devicePixelRatio; returns the
    // request's id.
    int render(const MediaItem& item, const QSize& size,
               const std::shared_ptr<ColorManager::ColorProfileWrapper>& outputProfile, bool renderFlag,
               double devicePixelRatio);
    // Forgets a pending request; nothing is emitted for it afterwards.
    void cancel(int renderId);

signals:
    // One pair per layer in layer order; a missing or unconvertible buffer gives a null pixmap.
    // An empty list for a failed render.
    void layersRendered(int renderId, bool fromThumbnailData, QList<QPair<QPixmap, QPixmap>> thumbnails);

public slots:
    void onRenderSucceeded(int renderId, const QVariant& result);
    void onRenderFailed(int renderId);

private:
    RenderManager* manager_; // not owned
    QHash<int, double> pending_; // render id -> device pixel ratio of its request
};
