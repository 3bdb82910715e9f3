#pragma once

#include "FrameworkLib/mediaitems/Stroke.h"

#include <QMetaType>

class KSImageBuffer;

// A mask item that covers the whole image with one strength.
class FillMaskSolid : public Stroke
{
public:
    FillMaskSolid() = default;
    explicit FillMaskSolid(int opacity, bool inverted = false);

    int opacity() const { return opacity_; }
    void setOpacity(int opacity);

    // "[[o]]", or "[[o,1]]" for an inverted fill, which older readers still take as a fill.
    QString toString() const override;
    QByteArray toByteArray() const override;

    // Overwrites every sample of the one-channel 16-bit mask with the fill's strength.
    void render(KSImageBuffer& mask) const;
    // The same, weighted per pixel by a one-channel float guide over the same coordinates.
    void renderWithGuide(KSImageBuffer& mask, const KSImageBuffer* guide) const;

private:
    qint32 opacity_ = 100;
};

Q_DECLARE_METATYPE(FillMaskSolid)
