#include "TestParameters.h"

#include <mutex>

#include <QVariant>

#include "FrameworkLib/mediaitems/SpotFixInfo.h"
#include "FrameworkLib/mediaitems/StrokeList.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"

namespace {

enum Type
{
    Bool = QMetaType::Bool,
    Int = QMetaType::Int,
    Double = QMetaType::Double,
    Map = QMetaType::QVariantMap,
    String = QMetaType::QString,
    List = ParameterRegistry::kListValueType
};

void productKey(const char (&key)[5], int type, const QVariant& def, const char* name, const char (&group)[5],
                bool setting = true, bool byValue = false)
{
    ParameterRegistry::define(paramKey(key), type, def, QString::fromLatin1(name), paramKey("FMAF"), paramKey(group),
                              setting, byValue);
}

void genericKey(const char (&key)[5], int type, const QVariant& def, const char* name, bool setting = true)
{
    ParameterRegistry::define(paramKey(key), type, def, QString::fromLatin1(name), 0, paramKey("Misc"), setting, false);
}

void declare()
{
    // The product filter's own keys first.
    productKey("FiMO", Int, paramKey("e4cf"), "Filter Mode", "Misc");
    productKey("CrRt", String, QString(), "Crop And Rotation", "Crop", false);
    productKey("CrAr", Int, 0, "Aspect Ratio", "Crop");
    productKey("CRtE", Bool, true, "Crop And Rotate Enable", "Crop");
    productKey("OvIn", Int, 100, "Overall Intensity", "Misc");
    productKey("BKpm", Int, paramKey("BKpp"), "Preview Display Mode", "Misc", false);
    productKey("PDls", Int, 0, "Layer to show", "LyGr", false);
    productKey("CFbx", Double, 0.3127, "White X", "Colr");
    productKey("CFby", Double, 0.329, "White Y", "Colr");
    productKey("CFsa", Double, 0.0, "Sharpen Amount", "Detl");
    productKey("FOen", Bool, false, "Enable Focus", "Focu");
    productKey("CFte", Double, 0.0, "Temperature", "Basc");
    productKey("CFex", Double, 0.0, "Exposure", "Basc");
    productKey("CFch", Int, 0, "Highlights", "Basc");
    productKey("CFcs", Int, 0, "Shadows", "Basc");
    productKey("DPve", Int, 0, "Process Engine Version", "Misc");
    productKey("DFfr", Int, 0, "Defringe", "DFGr");
    productKey("BRst", List, QVariant::fromValue(StrokeList()), "Brush Strokes", "Brsh");
    productKey("SptF", List, QVariant::fromValue(SpotFixInfoList()), "Spot Heal", "SpGr");
    productKey("LyVi", Bool, true, "Layer Visible", "LyGr");
    productKey("CGff", Int, paramKey("fiF1"), "Grain Film Format", "Gran");
    productKey("EXce", String, QStringLiteral("{0.5,0.5}"), "Vignette Center", "Vigt");
    productKey("PRbr", String, QString(), "Brush Effect Preset", "Brsh", true, true);
    productKey("PRgr", String, QString(), "Grain Preset", "Gran", true, true);
    productKey("RndS", Int, 0, "Random Seed", "Gran");
    productKey("LCel", Bool, false, "Enable Lens Correction", "Lens");
    productKey("LCsp", String, QString(), "Selected Profile", "Lens");
    productKey("LCep", Int, 0, "Profile Correction", "Lens");
    productKey("LCpd", Double, 100.0, "Distortion Correction Amount", "Lens");
    productKey("LCev", Int, 0, "Remove Vignette Correction", "Lens");
    productKey("LCpv", Double, 100.0, "Vignette Correction Amount", "Lens");
    productKey("LCec", Int, 0, "Remove Chromatic Aberration", "Lens");
    productKey("LCvc", Double, 100.0, "Chromatic Aberration Amount", "Lens");
    productKey("LMdb", Double, 0.0, "Barrel Distortion Correction", "Lens");
    productKey("LMdp", Double, 0.0, "Midpoint Distortion Correction", "Lens");
    productKey("LMda", Double, 0.0, "Asymmetry Distortion Correction", "Lens");
    productKey("LMvc", Double, 0.0, "Vignette Corner Correction", "Lens");
    productKey("LMvm", Double, 0.0, "Vignette Midpoint Correction", "Lens");
    productKey("LMcb", Double, 0.0, "Blue Chromatic Aberration Correction", "Lens");
    productKey("LMcr", Double, 0.0, "Red Chromatic Aberration Correction", "Lens");
    productKey("LMcB", Double, 0.0, "Blue2 Chromatic Aberration Correction", "Lens");
    productKey("LMcR", Double, 0.0, "Red2 Chromatic Aberration Correction", "Lens");
    productKey("RndS", Int, 0, "Random Seed", "Gran");
    productKey("Intn", Double, 100.0, "Intensity", "Inty");

    // Then the filter base's generic keys; its 'RndS' is the declaration that stands.
    genericKey("ASsf", Bool, false, "Suppress Final Rendering", false);
    genericKey("SEna", String, QStringLiteral("New Preset"), "Setting Name", false);
    genericKey("SEca", String, QStringLiteral("Custom"), "Setting Category", false);
    genericKey("SEde", String, QString(), "Setting Description", false);
    genericKey("SEus", Bool, false, "User Setting");
    genericKey("SEmo", Bool, false, "Setting has been modified");
    genericKey("SEls", Map, QVariantMap(), "Localized Setting Names", false);
    genericKey("SElc", Map, QVariantMap(), "Localized Setting Categories", false);
    genericKey("SEld", Map, QVariantMap(), "Localized Setting Descriptions", false);
    genericKey("RndS", Int, 0, "Random Seed");
    genericKey("InOr", Int, 1, "Input Orientation", false);
    genericKey("CUla", Int, 0, "Current Layer");
    genericKey("NLnl", Bool, false, "Create New Layer", false);
}

} // namespace

void declareTestParameters()
{
    static std::once_flag once;
    std::call_once(once, declare);
}
