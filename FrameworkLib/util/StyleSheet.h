#pragma once

#include <QMap>
#include <QPixmap>
#include <QString>

// The program's look: a style sheet from the compiled-in resources in which every colour
// is a palette name between percent signs. Main thread only.

// Replaces the palette from ":styles/palette.txt"; false (palette unchanged) when the
// file cannot be read or is empty.
bool loadColorPalette();
// The same from a palette text: lines "value:NAME1,NAME2"; the first definition of a name wins.
bool loadColorPaletteFromText(const QString& text);
// The value of a palette entry, "#FF1493" for an unknown name.
QString paletteColor(const QString& name);
const QMap<QString, QString>& colorPalette();
// ":styles/gray.txt" and ":styles/gray-mac.txt" with the palette names filled in.
QString loadStyleSheet();
// Fills "%NAME%" placeholders from the palette; unknown names stay as they are.
QString applyColorPalette(const QString& sheet);

// The pixmap of a resource or file; on a screen with a device pixel ratio above 1 its
// "@2x" (or "@2X") variant when there is one, with the ratio set.
QPixmap loadHiDpiPixmap(const QString& path);
QPixmap loadHiDpiPixmap(const QString& path, qreal devicePixelRatio);
// The path loadHiDpiPixmap reads for that ratio (exposed for tests).
QString hiDpiPixmapPath(const QString& path, qreal devicePixelRatio);
