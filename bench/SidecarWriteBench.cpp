// Sidecar writing over a folder of JPEGs, as the sidecar updater does per item: every *.jpg of
// DIR gets an item with 20 keywords and two virtual copies, and its current-edition sidecar is
// written. Prints files/s. The JPEGs come from "metadata_open make DIR N".
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QUuid>

#include <cstdio>

#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"
#include "FrameworkLib/metadata/MetadataKeyTables.h"
#include "FrameworkLib/metadata/SidecarWriter.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: sidecar_write DIR\n");
        return 2;
    }
    XMPLibInitContainer init;
    const QDir folder(args.at(1));
    const QStringList names = folder.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    VirtualPaths keywords;
    for (int k = 0; k < 20; ++k)
        keywords.insert(
            VirtualPath(VirtualPath::KeywordScheme,
                        QStringList{QStringLiteral("Topic %1").arg(k % 4), QStringLiteral("Keyword %1").arg(k)}));
    QElapsedTimer timer;
    timer.start();
    int failed = 0;
    for (const QString& name : names) {
        ImageMediaItem item(QUuid::createUuid(), folder.absolutePath(), name);
        ImageMediaItem::setUncroppedDimensions(item, QSize(64, 48));
        item.setProperty(MediaItemPropertyID::MPR_VirtualPaths, QVariant::fromValue(keywords));
        item.setProperty(MediaItemPropertyID::MPR_StarRating, 3);
        MediaItemWithCopies group{item, {item.createVirtualCopy(), item.createVirtualCopy()}};
        failed += createSidecar(group, nullptr) != SidecarDone;
    }
    const double seconds = double(timer.elapsed()) / 1000.0;
    std::printf("%d sidecars, %d failed, %.3f s, %.0f files/s\n", int(names.size()), failed, seconds,
                double(names.size()) / seconds);
    return failed ? 1 : 0;
}
