#pragma once

#include "FrameworkLib/imageio/ExportOptions.h"
#include "FrameworkLib/metadata/MetaDataIO.h"

#include <QString>

// What every image writer takes from the export settings for the metadata it writes.

// "<company> <product>", the Software tag of written files.
QString exportSoftwareName();

// The metadata choices of the export settings.
MetaDataIO::ExportMetadataOptions exportMetadataOptions(const ExportOptions& options);
