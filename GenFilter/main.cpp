#include <QApplication>
#include <QLabel>
#include <cstdio>

// Placeholder program entry until the application shell lands: starts, says the
// build is incomplete, and quits when its window is closed.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Strovan 5"));
    std::fprintf(stderr, "Strovan 5: this build is incomplete; only the core libraries exist yet.\n");
    QLabel label(QStringLiteral("Strovan 5\n\nThis build is incomplete: the editor and the catalogue are not there yet."));
    label.setAlignment(Qt::AlignCenter);
    label.resize(480, 200);
    label.show();
    return app.exec();
}
