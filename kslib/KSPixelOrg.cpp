#include "kslib/KSPixelOrg.h"

PixelOrganization::PixelOrganization(ColorModel model, int colourChannels, bool opacity, int32_t space)
    : colorModel(model), colorChannels(colourChannels), hasOpacity(opacity), colorSpace(space)
{
    Recount();
}

PixelOrganization::PixelOrganization(const PixelOrganization& o)
    : colorModel(o.colorModel), colorChannels(o.colorChannels), hasOpacity(o.hasOpacity), opacityKind(o.opacityKind),
      opacityLast(o.opacityLast), orientation(o.orientation), colorSpace(o.colorSpace), iccProfile(o.iccProfile),
      extraData(o.extraData), name(o.name)
{
    Recount();
}

PixelOrganization& PixelOrganization::operator=(const PixelOrganization& o)
{
    if (this != &o) {
        colorModel = o.colorModel;
        colorChannels = o.colorChannels;
        hasOpacity = o.hasOpacity;
        opacityKind = o.opacityKind;
        opacityLast = o.opacityLast;
        orientation = o.orientation;
        colorSpace = o.colorSpace;
        iccProfile = o.iccProfile;
        extraData = o.extraData;
        name = o.name;
        Recount();
    }
    return *this;
}

PixelOrganization::PixelOrganization(const PixelOrganization& o, bool opacity) : PixelOrganization(o)
{
    hasOpacity = opacity;
    Recount();
}

PixelOrganization::PixelOrganization(const PixelOrganization& o, int colourChannels, ColorModel model)
    : PixelOrganization(o)
{
    colorChannels = colourChannels;
    colorModel = model;
    Recount();
}
