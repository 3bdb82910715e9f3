#include <QCoreApplication>
#include <QVariant>

#include "FrameworkLib/LayerComposition/SingleLayer.h"
#include "FrameworkLib/mediaitems/SpotFixInfo.h"
#include "FrameworkLib/mediaitems/StrokeList.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "GenFilter/filters/StrovanFilter.h"

namespace {

constexpr int k(const char (&code)[5])
{
    return paramKey(code);
}

enum Type
{
    Bool,
    Int,
    Double,
    String,
    Strokes,
    Spots
};

struct Declaration
{
    char key[5];
    Type type;
    QVariant defaultValue;
    const char* name;
    char group[5];
    bool persistent;
    bool presetReference;
};

QVariant untouchedStrokes()
{
    StrokeList strokes;
    strokes.setUntouched(true);
    return QVariant::fromValue(strokes);
}

int typeId(Type type, const QVariant& defaultValue)
{
    switch (type) {
    case Bool: return QMetaType::Bool;
    case Int: return QMetaType::Int;
    case Double: return QMetaType::Double;
    case String: return QMetaType::QString;
    case Strokes:
    case Spots: return defaultValue.userType(); // the list types' registered ids
    }
    return 0;
}

// Every product key, in declaration order: a group's member list follows this order.
const std::vector<Declaration>& declarations()
{
    static const std::vector<Declaration> table{
        {"OvIn", Int, QVariant(100), "Overall Intensity", "Inty", true, false},
        {"LyIn", Int, QVariant(100), "Layer Intensity", "Inty", true, false},
        {"DPve", Int, QVariant(0), "Process Engine Version", "Basc", true, false},
        {"FOen", Bool, QVariant(true), "Enable Focus", "Focu", true, false},
        {"PRfo", String, QStringLiteral("Factory: -8-Off"), "Focus Preset", "Focu", true, true},
        {"CFbo", Int, QVariant(0), "Blur Opacity", "Focu", true, false},
        {"CFbr", Double, QVariant(5.0), "Blur Radius", "Focu", true, false},
        {"CFlb", Int, QVariant(0), "Blur Lens Warp", "Focu", true, false},
        {"CFsa", Double, QVariant(0.0), "Sharpen Amount", "Focu", true, false},
        {"CFsr", Double, QVariant(25.0), "Sharpen Radius", "Focu", true, false},
        {"CFst", Double, QVariant(0.0), "Sharpen Threshold", "Focu", true, false},
        {"CFsl", Bool, QVariant(true), "Sharpen Brightness Only", "Focu", true, false},
        {"CGeg", Bool, QVariant(true), "Grain Enable", "Gran", true, false},
        {"PRgr", String, QStringLiteral("Factory: -8-Off"), "Grain Preset", "Gran", true, true},
        {"CGst", Double, QVariant(0.0), "Grain Strength", "Gran", true, false},
        {"CGsh", Double, QVariant(25.0), "Shadow", "Gran", true, false},
        {"CGmi", Double, QVariant(35.0), "Midtone", "Gran", true, false},
        {"CGhi", Double, QVariant(10.0), "Highlight", "Gran", true, false},
        {"CGgo", Int, QVariant(50), "Roughness", "Gran", true, false},
        {"CGau", Bool, QVariant(true), "Automatic Grain Size", "Gran", true, false},
        {"CGff", Int, QVariant(k("fiF1")), "Film Format", "Gran", true, false},
        {"CGsr", Double, QVariant(1.0), "Grain Size", "Gran", true, false},
        {"CGsa", Double, QVariant(1.5), "Absolute Grain Size", "Gran", true, false},
        {"GrMi", Double, QVariant(0.5), "Grain Midtone Threshold", "Gran", true, false},
        {"GrHi", Double, QVariant(1.0), "Grain Highlight Threshold", "Gran", true, false},
        {"BWpu", Double, QVariant(0.0), "Push Processing", "Gran", true, false},
        {"CGgc", Int, QVariant(20), "Color Variation", "Gran", true, false},
        {"PRto", String, QStringLiteral("Factory: -8-Neutral"), "Tone Curve Preset", "TnCr", true, true},
        {"TCen", Bool, QVariant(true), "Enable Tone Curve", "TnCr", true, false},
        {"CErg", String, QStringLiteral("RGBCurve: 2 0 0 0 0 0 0 1 1"), "RGB", "TnCr", true, false},
        {"CEre", String, QStringLiteral("RedCurve: 2 0 0 0 0 0 0 1 1"), "Red", "TnCr", true, false},
        {"CEgr", String, QStringLiteral("GreenCurve: 2 0 0 0 0 0 0 1 1"), "Green", "TnCr", true, false},
        {"CEbl", String, QStringLiteral("BlueCurve: 2 0 0 0 0 0 0 1 1"), "Blue", "TnCr", true, false},
        {"VGen", Bool, QVariant(true), "Enable Vignette", "Vigt", true, false},
        {"PRvi", String, QStringLiteral("Factory: -8-Off"), "Vignette Preset", "Vigt", true, true},
        {"EXva", Int, QVariant(0), "Vignette Amount", "Vigt", true, false},
        {"EXvs", Int, QVariant(20), "Vignette Size", "Vigt", true, false},
        {"EXrn", Int, QVariant(60), "Vignette Roundness", "Vigt", true, false},
        {"EXvf", Int, QVariant(90), "Vignette Softness", "Vigt", true, false},
        {"EXda", Int, QVariant(20), "Vignette Distortion", "Vigt", true, false},
        {"EXds", Int, QVariant(40), "Vignette Lump Size", "Vigt", true, false},
        {"EXce", String, QStringLiteral("0.5 0.5"), "Vignette Center", "Vigt", true, false},
        {"EXvb", Int, QVariant(50), "Vignette Burn", "Vigt", true, false},
        {"TLcp", String, QStringLiteral("0.5 0.5"), "Texture Center", "Vigt", true, false},
        {"RndS", Int, QVariant(1), "Random Seed", "Misc", true, false},
        {"FiMO", Int, QVariant(k("e4cf")), "Filter Mode", "Basc", true, false},
        {"BScn", Bool, QVariant(true), "Enable Basic", "Basc", true, false},
        {"CFte", Double, QVariant(0.0), "Temperature", "Basc", true, false},
        {"CFti", Double, QVariant(0.0), "Tint", "Basc", true, false},
        {"CFbx", Double, QVariant(0.3457), "White X", "Clxy", true, false},
        {"CFby", Double, QVariant(0.3585), "White Y", "Clxy", true, false},
        {"CFex", Double, QVariant(0.0), "Exposure", "Basc", true, false},
        {"CFbc", Int, QVariant(0), "Contrast", "Basc", true, false},
        {"CFbw", Int, QVariant(0), "Whites", "Basc", true, false},
        {"CFbb", Int, QVariant(0), "Blacks", "Basc", true, false},
        {"Cdhz", Int, QVariant(0), "Haze Level", "Basc", true, false},
        {"CFvb", Int, QVariant(0), "Vibrance", "Basc", true, false},
        {"BAsa", Int, QVariant(0), "Saturation", "Basc", true, false},
        {"CFcl", Int, QVariant(0), "Clarity", "Basc", true, false},
        {"CFcs", Int, QVariant(0), "Shadows", "Basc", true, false},
        {"CFch", Int, QVariant(0), "Highlights", "Basc", true, false},
        {"DPhb", Int, QVariant(0), "Highlights", "Basc", true, false},
        {"DPhd", Int, QVariant(0), "H. Detail", "Basc", true, false},
        {"DPsb", Int, QVariant(0), "Shadows", "Basc", true, false},
        {"DPsd", Int, QVariant(0), "S. Detail", "Basc", true, false},
        {"CCeh", Double, QVariant(1.5), "Extra Highlights", "Basc", true, false},
        {"CCf1", Int, QVariant(0), "Clarity Formula 1", "Basc", true, false},
        {"CCf2", Int, QVariant(50), "Clarity Formula 2", "Basc", true, false},
        {"CCf3", Double, QVariant(0.2), "Clarity Formula 3", "Basc", true, false},
        {"CCf4", Double, QVariant(1.0), "Clarity Formula 4", "Basc", true, false},
        {"CCf5", Int, QVariant(20), "Clarity Formula 5", "Basc", true, false},
        {"CCf6", Int, QVariant(100), "Clarity Formula 6", "Basc", true, false},
        {"CFen", Bool, QVariant(true), "Enable Color Filter", "Colr", true, false},
        {"CFwc", String, QStringLiteral("RGB: 234 224 184"), "Warming Color", "Colr", true, false},
        {"CFco", String, QStringLiteral("RGB: 212 235 253"), "Cooling Color", "Colr", true, false},
        {"PRcf", String, QStringLiteral("Factory: -8-Off"), "Color Filter Preset", "Colr", true, true},
        {"CFfc", String, QStringLiteral("RGB: 255 132 0"), "Filter Color", "Colr", true, false},
        {"CFfd", Int, QVariant(0), "Filter Density", "Colr", true, false},
        {"CFwa", Int, QVariant(0), "Cooling/Warming", "Colr", true, false},
        {"CFpb", Bool, QVariant(true), "Preserve Brightness", "Colr", true, false},
        {"PRsa", String, QStringLiteral("Factory: -8-Neutral"), "Color Saturation Preset", "Colr", true, true},
        {"CFsb", Int, QVariant(0), "Master Saturation", "Colr", true, false},
        {"CSsh", Int, QVariant(0), "Shadow Saturation", "Colr", true, false},
        {"CSmi", Int, QVariant(0), "Midtone Saturation", "Colr", true, false},
        {"CShi", Int, QVariant(0), "Highlight Saturation", "Colr", true, false},
        {"CSbr", Int, QVariant(0), "Red Saturation", "Colr", true, false},
        {"CSbo", Int, QVariant(0), "Orange Saturation", "Colr", true, false},
        {"CSby", Int, QVariant(0), "Yellow Saturation", "Colr", true, false},
        {"CSbg", Int, QVariant(0), "Green Saturation", "Colr", true, false},
        {"CSbc", Int, QVariant(0), "Cyan Saturation", "Colr", true, false},
        {"CSbb", Int, QVariant(0), "Blue Saturation", "Colr", true, false},
        {"CSbp", Int, QVariant(0), "Purple Saturation", "Colr", true, false},
        {"CSbm", Int, QVariant(0), "Magenta Saturation", "Colr", true, false},
        {"CLur", Int, QVariant(0), "Red Luminance", "Colr", true, false},
        {"CLuo", Int, QVariant(0), "Orange Luminance", "Colr", true, false},
        {"CLuy", Int, QVariant(0), "Yellow Luminance", "Colr", true, false},
        {"CLug", Int, QVariant(0), "Green Luminance", "Colr", true, false},
        {"CLuc", Int, QVariant(0), "Cyan Luminance", "Colr", true, false},
        {"CLub", Int, QVariant(0), "Blue Luminance", "Colr", true, false},
        {"CLup", Int, QVariant(0), "Purple Luminance", "Colr", true, false},
        {"CLum", Int, QVariant(0), "Magenta Luminance", "Colr", true, false},
        {"CHSr", Int, QVariant(0), "Red Hue Shift", "Colr", true, false},
        {"CHSo", Int, QVariant(0), "Orange Hue Shift", "Colr", true, false},
        {"CHSy", Int, QVariant(0), "Yellow Hue Shift", "Colr", true, false},
        {"CHSg", Int, QVariant(0), "Green Hue Shift", "Colr", true, false},
        {"CHSc", Int, QVariant(0), "Cyan Hue Shift", "Colr", true, false},
        {"CHSb", Int, QVariant(0), "Blue Hue Shift", "Colr", true, false},
        {"CHSp", Int, QVariant(0), "Purple Hue Shift", "Colr", true, false},
        {"CHSm", Int, QVariant(0), "Magenta Hue Shift", "Colr", true, false},
        {"CFde", Bool, QVariant(true), "Enable Detail", "Detl", true, false},
        {"CFds", Int, QVariant(0), "Denoise Brightness", "Detl", true, false},
        {"CFdc", Int, QVariant(0), "Denoise Color", "Detl", true, false},
        {"CFdd", Int, QVariant(50), "Denoise Detail", "Detl", true, false},
        {"CFdm", Int, QVariant(25), "Denoise Smooth", "Detl", true, false},
        {"CFdg", Int, QVariant(0), "Sharpening Amount", "Detl", true, false},
        {"CFdr", Double, QVariant(1.0), "Sharpening Radius", "Detl", true, false},
        {"CFda", Int, QVariant(25), "Sharpening Detail", "Detl", true, false},
        {"CFdh", Int, QVariant(0), "Sharpening Masking", "Detl", true, false},
        {"CFdt", Int, QVariant(0), "Detail Contrast", "Detl", true, false},
        {"CGcs", Int, QVariant(k("CGad")), "Color System", "Strp", true, false},
        {"CFs1", Bool, QVariant(false), "Enable Strip 1", "Strp", true, false},
        {"CFs2", Bool, QVariant(false), "Enable Strip 2", "Strp", true, false},
        {"CFs3", Bool, QVariant(false), "Enable Strip 3", "Strp", true, false},
        {"CFd1", String, QStringLiteral("RGB: 255 0 0 "), "Dye Color 1", "Strp", true, false},
        {"CFd2", String, QStringLiteral("RGB: 0 255 0 "), "Dye Color 2", "Strp", true, false},
        {"CFd3", String, QStringLiteral("RGB: 0 0 255 "), "Dye Color 3", "Strp", true, false},
        {"CFr1", Int, QVariant(100), "Red Filter 1", "Strp", true, false},
        {"CFr2", Int, QVariant(0), "Red Filter 2", "Strp", true, false},
        {"CFr3", Int, QVariant(0), "Red Filter 3", "Strp", true, false},
        {"CFy1", Int, QVariant(100), "Yellow Filter 1", "Strp", true, false},
        {"CFy2", Int, QVariant(100), "Yellow Filter 2", "Strp", true, false},
        {"CFy3", Int, QVariant(0), "Yellow Filter 3", "Strp", true, false},
        {"CFg1", Int, QVariant(0), "Green Filter 1", "Strp", true, false},
        {"CFg2", Int, QVariant(100), "Green Filter 2", "Strp", true, false},
        {"CFg3", Int, QVariant(0), "Green Filter 3", "Strp", true, false},
        {"CFc1", Int, QVariant(0), "Cyan Filter 1", "Strp", true, false},
        {"CFc2", Int, QVariant(100), "Cyan Filter 2", "Strp", true, false},
        {"CFc3", Int, QVariant(100), "Cyan Filter 3", "Strp", true, false},
        {"CFb1", Int, QVariant(0), "Blue Filter 1", "Strp", true, false},
        {"CFb2", Int, QVariant(0), "Blue Filter 2", "Strp", true, false},
        {"CFb3", Int, QVariant(100), "Blue Filter 3", "Strp", true, false},
        {"CFm1", Int, QVariant(100), "Magenta Filter 1", "Strp", true, false},
        {"CFm2", Int, QVariant(0), "Magenta Filter 2", "Strp", true, false},
        {"CFm3", Int, QVariant(100), "Magenta Filter 3", "Strp", true, false},
        {"IRen", Bool, QVariant(true), "Enable IR", "IRGr", true, false},
        {"PRir", String, QStringLiteral("Factory: -8-Off"), "IR Preset", "IRGr", true, true},
        {"IRco", Int, QVariant(0), "Color Contrast", "IRGr", true, false},
        {"IRho", Int, QVariant(0), "Halation Opacity", "IRGr", true, false},
        {"IRhg", Double, QVariant(20.0), "Halation Spread", "IRGr", true, false},
        {"PRcz", String, QStringLiteral("Factory: -8-Off"), "Split Toning Preset", "TnCr", true, true},
        {"BW1c", String, QStringLiteral("RGB: 252 202 0 "), "Ink 1 Color", "TnCr", true, false},
        {"BW1s", Int, QVariant(0), "Ink 1 Strength", "TnCr", true, false},
        {"BW1p", Int, QVariant(100), "Ink 1 Position", "TnCr", true, false},
        {"BW2c", String, QStringLiteral("RGB: 0 0 60 "), "Ink 2 Color", "TnCr", true, false},
        {"BW2s", Int, QVariant(0), "Ink 2 Strength", "TnCr", true, false},
        {"BW2p", Int, QVariant(15), "Ink 2 Position", "TnCr", true, false},
        {"PRcc", String, QStringLiteral("Factory: Default"), "Color Conversion Preset", "Colr", true, true},
        {"BWcc", String, QStringLiteral("0 40 -10 0 -40 10 0 0"), "Color Converter", "Colr", true, false},
        {"BnBW", Bool, QVariant(true), "Blend with B&W", "Colr", true, false},
        {"PRtx", String, QStringLiteral("Factory: -8-Off"), "Texture Preset", "Ovly", true, true},
        {"TLop", Int, QVariant(100), "Texture Opacity", "Ovly", true, false},
        {"TLpr", Int, QVariant(25), "Protect Center", "Ovly", true, false},
        {"TXen", Bool, QVariant(true), "Enable Texture", "Ovly", true, false},
        {"TBLy", String,
         QStringLiteral("GrungeFrame1_rgb.jpg*^*0*^*0*^*1*^*0*^*0*^*0*^*0*^*0*^*0*^*0*^*0*^*1*^*0*^*0*^*0*^*0*^*0*^*0"),
         "Border Layer", "Ovly", true, false},
        {"TDLy", String,
         QStringLiteral("dust6_rgb.jpg*^*2*^*0*^*0.2*^*0*^*0*^*0*^*0*^*0*^*0*^*0*^*0*^*1*^*0*^*0*^*0*^*0*^*0*^*0"),
         "Textures Layer", "Ovly", true, false},
        {"TLLy", String,
         QStringLiteral("lightleak_cornerblob_360_rgb.jpg*^*2*^*0*^*1*^*0*^*0*^*0*^*0*^*0*^*0*^*0*^*0*^*1.7*^*0*^*0."
                        "714815*^*0.877778*^*0*^*1*^*1"),
         "Light Leak Layer", "Ovly", true, false},
        {"kDCP", String, QStringLiteral(""), "Use a different DCP", "AllG", true, false},
        {"CrRt", String, QStringLiteral(""), "Crop And Rotation", "Crop", false, false},
        {"CrAr", String, QStringLiteral(""), "Aspect Ratio", "Crop", true, false},
        {"CRtE", Bool, QVariant(true), "Crop And Rotate Enable", "Crop", true, false},
        {"BRen", Bool, QVariant(true), "Enable Brushing", "Brsh", true, false},
        {"BRst", Strokes, untouchedStrokes(), "Brush Strokes", "Brsh", true, false},
        {"PRbr", String, QStringLiteral("Factory: -8- Neutral"), "Brush Effect Preset", "Brsh", true, true},
        {"SptF", Spots, QVariant::fromValue(SpotFixInfoList()), "Spot Heal", "SpGr", true, false},
        {"PRln", String, QStringLiteral("Factory: -8-Off"), "Lens Preset", "Bokh", true, true},
        {"BKen", Bool, QVariant(true), "Enable Bokeh", "Bokh", true, false},
        {"BKmb", Int, QVariant(0), "Bokeh Amount", "Bokh", true, false},
        {"BKas", String, QStringLiteral("Internal&Circle"), "Bokeh Aperture Shape", "Bokh", true, false},
        {"BKcr", Int, QVariant(10), "Bokeh Creamy", "Bokh", true, false},
        {"BKro", Int, QVariant(0), "Aperture Rotation", "Bokh", true, false},
        {"BKtw", Int, QVariant(0), "Bokeh Twist", "Bokh", true, false},
        {"BKbc", Int, QVariant(0), "Bokeh Curvature", "Bokh", true, false},
        {"BKse", Bool, QVariant(false), "Invert Selection", "Bokh", true, false},
        {"BKco", Int, QVariant(100), "Sharpen Selection Edge", "Bokh", true, false},
        {"BKaa", Int, QVariant(20), "Smooth Blending", "Bokh", true, false},
        {"BKqb", Bool, QVariant(false), "Use Bokeh 1 Kernels", "Bokh", true, false},
        {"BKsf", Int, QVariant(0), "Bokeh Zoom", "Bokh", true, false},
        {"BKht", Int, QVariant(20), "Bokeh Highlight Threshold", "Bokh", true, false},
        {"BKea", Int, QVariant(0), "Bokeh Highlight Boost", "Bokh", true, false},
        {"BKgr", Int, QVariant(0), "Bokeh Grain Strength", "Bokh", true, false},
        {"BKgs", Int, QVariant(0), "Bokeh Grain Size", "Bokh", true, false},
        {"BKre", String, QStringLiteral("1 0 1 0 0 0.2 0.2 0 0.4"), "Blur In-Preview Regions", "Bokh", true, false},
        {"BKpm", Int, QVariant(k("BKpp")), "Preview Display Mode", "AllG", false, false},
        {"PDls", Int, QVariant(0), "Layer to show", "AllG", false, false},
        {"LCel", Bool, QVariant(true), "Enable Lens Correction", "Lens", true, false},
        {"LCsp", String, QStringLiteral(""), "Selected Profile", "Lens", true, false},
        {"LCep", Int, QVariant(0), "Profile Correction", "Lens", true, false},
        {"LCpd", Int, QVariant(100), "Distortion Correction Amount", "Lens", true, false},
        {"LCec", Int, QVariant(0), "Remove Chromatic Aberration", "Lens", true, false},
        {"LCvc", Int, QVariant(100), "Chromatic Aberration Amount", "Lens", true, false},
        {"LCev", Int, QVariant(0), "Remove Vignette Correction", "Lens", true, false},
        {"LCpv", Int, QVariant(100), "Vignette Correction Amount", "Lens", true, false},
        {"LMdb", Int, QVariant(0), "Barrel Distortion Correction", "Lens", true, false},
        {"LMdp", Int, QVariant(0), "Midpoint Distortion Correction", "Lens", true, false},
        {"LMda", Int, QVariant(0), "Asymmetry Distortion Correction", "Lens", true, false},
        {"LMvc", Int, QVariant(100), "Vignette Corner Correction", "Lens", true, false},
        {"LMvm", Int, QVariant(0), "Vignette Midpoint Correction", "Lens", true, false},
        {"LMcb", Int, QVariant(0), "Blue Chromatic Aberration Correction", "Lens", true, false},
        {"LMcr", Int, QVariant(0), "Red Chromatic Aberration Correction", "Lens", true, false},
        {"LMcB", Int, QVariant(0), "Blue2 Chromatic Aberration Correction", "Lens", true, false},
        {"LMcR", Int, QVariant(0), "Red2 Chromatic Aberration Correction", "Lens", true, false},
        {"DFel", Bool, QVariant(true), "Enable Defringe", "DFGr", true, false},
        {"DFfr", String, QStringLiteral(""), "Defringe", "DFGr", true, false},
        {"Tfel", Bool, QVariant(true), "Enable Transform", "TfGr", true, false},
        {"Tfvp", Int, QVariant(0), "Vertical Perspective", "TfGr", true, false},
        {"Tfhp", Int, QVariant(0), "Horizontal Perspective", "TfGr", true, false},
        {"Tfrt", Double, QVariant(0.0), "Perspective Rotate", "TfGr", true, false},
        {"Tfas", Int, QVariant(0), "Perspective Aspect", "TfGr", true, false},
        {"Tfsc", Int, QVariant(100), "Perspective Scale", "TfGr", true, false},
        {"Tfxo", Double, QVariant(0.0), "X Offset", "TfGr", true, false},
        {"Tfyo", Double, QVariant(0.0), "Y Offset", "TfGr", true, false},
        {"Tfcc", Bool, QVariant(false), "Constrain Crop", "TfGr", true, false},
        {"LUen", Bool, QVariant(true), "Enable LUT", "LUTG", true, false},
        {"LutF", String, QStringLiteral(""), "LUT File", "LUTG", true, false},
        {"LutI", Int, QVariant(100), "LUT Intensity", "LUTG", true, false},
        {"Lutc", Int, QVariant(1003), "LUT Color Space", "LUTG", true, false},
        {"LutP", Int, QVariant(1), "LUT Interpolation Method", "LUTG", true, false},
        {"TEen", Bool, QVariant(true), "Enable Test", "TEgr", true, false},
        {"TEpr", String, QStringLiteral("Factory: -8-Off"), "Test Preset", "TEgr", true, true},
        {"TEn0", Double, QVariant(0.0), "Hue 0", "TEgr", true, false},
        {"TEn1", Double, QVariant(0.0), "Hue 1", "TEgr", true, false},
        {"TEn2", Double, QVariant(360.0), "Hue 2", "TEgr", true, false},
        {"TEn3", Double, QVariant(360.0), "Hue 3", "TEgr", true, false},
        {"TEn4", Double, QVariant(-10.0), "Sat 0", "TEgr", true, false},
        {"TEn5", Double, QVariant(0.0), "Sat 1", "TEgr", true, false},
        {"TEn6", Double, QVariant(100.0), "Sat 2", "TEgr", true, false},
        {"TEn7", Double, QVariant(110.0), "Sat 3", "TEgr", true, false},
        {"TEn8", Double, QVariant(-10.0), "Lum 0", "TEgr", true, false},
        {"TEn9", Double, QVariant(0.0), "Lum 1", "TEgr", true, false},
        {"TEna", Double, QVariant(100.0), "Lum 2", "TEgr", true, false},
        {"TEnb", Double, QVariant(110.0), "Lum 3", "TEgr", true, false},
        {"TEnc", Double, QVariant(0.0), "Test 12", "TEgr", true, false},
        {"TEnd", Double, QVariant(0.0), "Test 13", "TEgr", true, false},
        {"TEne", Double, QVariant(0.0), "Test 14", "TEgr", true, false},
        {"TEnf", Double, QVariant(0.0), "Test 15", "TEgr", true, false},
        {"TEng", String, QStringLiteral(""), "Test String", "TEgr", true, false},
        {"LyVi", Bool, QVariant(true), "Layer Visible", "LyGr", true, false},
    };
    return table;
}

} // namespace

QList<int> StrovanFilter::productKeys()
{
    QList<int> keys;
    for (const Declaration& d : declarations())
        keys.append(paramKey(d.key));
    return keys;
}

void StrovanFilter::declareParameters()
{
    const int product = k("FMAF");
    for (const Declaration& d : declarations()) {
        const int key = paramKey(d.key);
        QVariant def = d.defaultValue;
        if (d.type == Double)
            def = QVariant(def.toDouble());
        if (key == k("TBLy") || key == k("TDLy") || key == k("TLLy")) {
            // Overlay defaults are kept in the current text form, every field present.
            SingleLayer layer;
            layer.fromString(def.toString());
            def = layer.toString();
        }
        ParameterRegistry::define(key, typeId(d.type, def), def, QString::fromLatin1(d.name), product,
                                  paramKey(d.group), d.persistent, d.presetReference);
    }
    declareCommonParameters();
    const QString category = ParameterRegistry::defaultValue(k("SEca")).toString();
    const QString name = ParameterRegistry::defaultValue(k("SEna")).toString();
    setName(name, -1);
    setCategory(category, -1);
    setModified(false, -1);
    setUserSetting(false, -1);
}
