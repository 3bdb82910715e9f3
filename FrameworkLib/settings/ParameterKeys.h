#pragma once

#include "FrameworkLib/settings/ParameterKey.h"

// The edit-parameter keys that the framework itself reads, each declared once here. The
// product filter declares every parameter's type, default and name in the registry; these
// codes are the ones its declarations use.
namespace ParamKeys {

// A stored setting (preset) and its texts.
constexpr int SEna = paramKey("SEna"); // name
constexpr int SEca = paramKey("SEca"); // category
constexpr int SEde = paramKey("SEde"); // description
constexpr int SEls = paramKey("SEls"); // names per language
constexpr int SElc = paramKey("SElc"); // categories per language
constexpr int SEld = paramKey("SEld"); // descriptions per language
constexpr int SEus = paramKey("SEus"); // a user's own setting
constexpr int SEmo = paramKey("SEmo"); // modified since it was applied

// Layers.
constexpr int CUla = paramKey("CUla"); // current layer
constexpr int pLNa = paramKey("pLNa"); // layer name (a field of the layer, not a map entry)
constexpr int pLNA = paramKey("pLNA"); // the layer still has its default name
constexpr int pLUU = paramKey("pLUU"); // layer uuid
constexpr int LyVi = paramKey("LyVi"); // layer visible

// Display state kept with the edits but outside their equality.
constexpr int PDls = paramKey("PDls"); // layer to show
constexpr int BKpm = paramKey("BKpm"); // preview display mode

// Crop.
constexpr int CrRt = paramKey("CrRt"); // crop and rotation text
constexpr int CRtE = paramKey("CRtE"); // crop and rotation enabled
constexpr int CrAr = paramKey("CrAr"); // aspect ratio

// Lists of positioned edits.
constexpr int BRst = paramKey("BRst"); // brush strokes
constexpr int SptF = paramKey("SptF"); // spot fixes

// The product filter's mode and presets.
constexpr int FiMO = paramKey("FiMO"); // filter mode
constexpr int PRbr = paramKey("PRbr"); // brush effect preset

// Preset browser item properties.
constexpr int favs = paramKey("favs"); // favourite
constexpr int recs = paramKey("recs"); // recently used
constexpr int seID = paramKey("seID"); // the setting's key

// The product filter's code in the registry.
constexpr int FMAF = paramKey("FMAF");

} // namespace ParamKeys
