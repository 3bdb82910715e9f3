#include "FrameworkLib/raw/LibRawAdapter.h"

#include <cstring>

namespace {

QString fixedText(const char* text, size_t capacity)
{
    return QString::fromUtf8(text, int(strnlen(text, capacity)));
}

} // namespace

LibRawFacts readLibRawFacts(RawDecoder& decoder)
{
    const libraw_data_t& d = decoder.imgdata;
    LibRawFacts f;
    f.rawWidth = d.sizes.raw_width;
    f.rawHeight = d.sizes.raw_height;
    f.width = d.sizes.width;
    f.height = d.sizes.height;
    f.leftMargin = d.sizes.left_margin;
    f.topMargin = d.sizes.top_margin;
    f.rawPitch = int(d.sizes.raw_pitch);
    f.flip = d.sizes.flip;
    f.fujiWidth = decoder.fujiWidth();
    f.fujiLayout = decoder.fujiLayout();

    f.make = fixedText(d.idata.make, sizeof(d.idata.make));
    f.model = fixedText(d.idata.model, sizeof(d.idata.model));
    f.colorLetters = fixedText(d.idata.cdesc, sizeof(d.idata.cdesc));
    f.filters = d.idata.filters;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
            f.xtrans[r][c] = d.idata.xtrans_abs[r][c];

    f.black = d.color.black;
    f.cblack.assign(d.color.cblack, d.color.cblack + LIBRAW_CBLACK_SIZE);
    f.maximum = d.color.maximum;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            f.white[size_t(r)][size_t(c)] = d.color.white[r][c];

    f.isoSpeed = d.other.iso_speed;
    f.exposureShift = d.makernotes.fuji.ExpoMidPointShift;
    for (int i = 0; i < 4; ++i) {
        f.cameraMultipliers[size_t(i)] = d.color.cam_mul[i];
        f.preMultipliers[size_t(i)] = d.color.pre_mul[i];
    }

    f.rawImage = d.rawdata.raw_image;
    f.color4Image = d.rawdata.color4_image ? &d.rawdata.color4_image[0][0] : nullptr;
    f.color3Image = d.rawdata.color3_image ? &d.rawdata.color3_image[0][0] : nullptr;
    return f;
}
