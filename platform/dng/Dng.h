#pragma once

// The program's DNG layer: colour math, camera profiles, the colour description of a raw
// image, and the tags of the format, written from the published DNG format. Image reading
// and writing go through libtiff with the tags of DngTags.h registered.
//
// Names other DNG software and the design documents use, and ours:
//
// | their name                          | ours                                              |
// |-------------------------------------|---------------------------------------------------|
// | dng_exception, dng_error_*          | DngException, DngErrorCode (DngError.h)           |
// | dng_matrix, dng_vector              | DngMatrix, DngVector (DngMatrix.h)                |
// | dng_matrix_3by3 Invert, pseudo-inv. | invert (DngMatrix.h)                              |
// | dng_xy_coord, XYtoXYZ, XYZtoXY      | DngXY, xyToXYZ, xyzToXY (DngChromaticity.h)       |
// | PCStoXYZ, D50_xy_coord, D55 ...     | pcsXYZ, kD50xy, kD55xy ... (DngChromaticity.h)    |
// | dng_temperature                     | TemperatureTint, temperatureTintFromXY,           |
// |                                     | xyFromTemperatureTint (ColorTemperature.h)        |
// | illuminant temperature (LightSource)| illuminantTemperature (DngIlluminant.h)           |
// | dng_camera_profile                  | DngCameraProfile (DngCameraProfile.h)             |
// | dng_hue_sat_map                     | DngHueSatMap (DngHueSatMap.h)                     |
// | dng_negative (colour fields)        | DngNegative (DngNegative.h)                       |
// | dng_color_spec                      | DngColorConversion                                |
// |                                     | (DngColorConversion.h)                            |
// | MapWhiteMatrix                      | mapWhiteMatrix (DngColorConversion.h)             |
// | dng_space_ProPhoto                  | DngProPhotoSpace (DngProPhotoSpace.h)             |
// | dng_rect                            | DngRect (DngRect.h)                               |
// | dng_linearization_info              | DngLinearizationInfo (DngLinearization.h)         |
// | dng_opcode_list                     | DngOpcodeList (DngLinearization.h)                |
// | dng_opcode, dng_opcode_WarpRectil.  | DngOpcode, DngOpcodeWarpRectilinear (DngWarp.h)   |
// | dng_warp_params_rectilinear         | DngWarpRectilinearParams (DngWarp.h)              |
// | dng_filter_warp                     | DngWarpFilter (DngWarp.h)                         |
// | dng_wrapper_image, tile buffers     | DngImageView (DngLinearization.h)                 |
// | ttPixelType codes                   | DngPixelType (DngRect.h)                          |
// | tc* tag codes                       | DngTag, dngTagTable (DngTags.h)                   |
// | dng_1d_function, dng_1d_identity    | Dng1dFunction, Dng1dIdentity (Dng1dFunction.h)    |
// | dng_1d_concatenate ("followed by")  | Dng1dConcatenation (Dng1dFunction.h)              |
// | dng_1d_inverse                      | Dng1dInverse (Dng1dFunction.h)                    |
// | dng_tone_curve_acr3_default         | DngDefaultToneCurve (Dng1dFunction.h)             |
// | dng_spline_solver                   | DngSplineSolver (DngCurves.h)                     |
// | dng_function_GammaEncode_1_8        | DngGammaEncode18 (DngCurves.h)                    |
// | dng_function_GammaEncode_sRGB       | DngGammaEncodeSRGB (DngCurves.h)                  |
// | dng_function_exposure_ramp          | DngExposureRamp (DngCurves.h)                     |
// | dng_function_exposure_tone          | DngExposureTone (DngCurves.h)                     |
// | dng_1d_table                        | Dng1dTable (Dng1dTable.h)                         |
// | dng_hue_sat_map::Interpolate        | DngHueSatMap::blend (DngHueSatMap.h)              |
// | HueSatMapForWhite                   | DngCameraProfile::hueSatMapForWhite               |
// | encode/decode tables of a map       | DngEncodingTables, makeEncodingTables             |
// |                                     | (DngBaselineRender.h)                             |
// | RefBaselineHueSatMap                | DngHueSatMapApplier (DngBaselineRender.h)         |
// | RefBaselineRGBTone                  | applyRgbTone, applyRgbToneRow                     |
// | dng_camera_profile::ParseExtended   | readCameraProfileFile (DngProfileReader.h)        |
// | camera-profile file writing         | writeCameraProfileFile (DngProfileWriter.h)       |
// | profile tags of IFD0                | readDngProfileTags (DngProfileReader.h)           |
// | TIFF/DCP directory parsing          | DngIfdReader (DngIfdReader.h)                     |
// | dng_info, dng_negative parse        | parseDngFile, DngFileInfo (DngFileReader.h)       |
// | dng_opcode_list parse               | parseDngOpcodeList (DngFileReader.h)              |
// | dng_image, stage-1 read             | DngImage (DngImage.h), readDeflateStage1          |
// | dng_render exposure and shadows     | DngRenderDefaults (DngNegative.h)                 |

#include "platform/dng/ColorTemperature.h"
#include "platform/dng/Dng1dFunction.h"
#include "platform/dng/Dng1dTable.h"
#include "platform/dng/DngBaselineRender.h"
#include "platform/dng/DngCameraProfile.h"
#include "platform/dng/DngChromaticity.h"
#include "platform/dng/DngColorConversion.h"
#include "platform/dng/DngCurves.h"
#include "platform/dng/DngError.h"
#include "platform/dng/DngFileReader.h"
#include "platform/dng/DngHueSatMap.h"
#include "platform/dng/DngIfdReader.h"
#include "platform/dng/DngIlluminant.h"
#include "platform/dng/DngImage.h"
#include "platform/dng/DngLinearization.h"
#include "platform/dng/DngMatrix.h"
#include "platform/dng/DngNegative.h"
#include "platform/dng/DngProPhotoSpace.h"
#include "platform/dng/DngProfileReader.h"
#include "platform/dng/DngProfileWriter.h"
#include "platform/dng/DngRect.h"
#include "platform/dng/DngTags.h"
#include "platform/dng/DngWarp.h"
