#include "GenFilter/MetaTypes.h"

#include "FrameworkLib/mediaitems/SpotFixInfo.h"
#include "FrameworkLib/mediaitems/StrokeList.h"
#include "FrameworkLib/util/FileNameString.h"
#include "FrameworkLib/util/FilePathString.h"
#include "FrameworkLib/util/FolderString.h"
#include "FrameworkLib/virtualpaths/VirtualPaths.h"

#include <QMetaType>

void registerMetaTypes()
{
    if (!QMetaType::hasRegisteredComparators(qRegisterMetaType<FolderString>("FolderString")))
        QMetaType::registerComparators<FolderString>();
    if (!QMetaType::hasRegisteredComparators(qRegisterMetaType<FileNameString>("FileNameString")))
        QMetaType::registerComparators<FileNameString>();
    if (!QMetaType::hasRegisteredComparators(qRegisterMetaType<FilePathString>("FilePathString")))
        QMetaType::registerComparators<FilePathString>();

    registerVirtualPathsMetaTypes();

    QMetaType::registerConverter<FolderString, QString>([](const FolderString& f) { return f.toString(); });
    QMetaType::registerConverter<FileNameString, QString>([](const FileNameString& f) { return f.toString(); });
    QMetaType::registerConverter<FilePathString, QString>([](const FilePathString& f) { return f.filePath(); });

    qRegisterMetaType<SpotFixInfoList>("SpotFixInfoList");
    qRegisterMetaType<StrokeList>("StrokeList");
}
