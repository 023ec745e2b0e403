// Writes the application icon as PNG files, one per size, from the same drawing that the running
// program uses for its window icon. The PNGs are kept in packaging/icons; run this again after
// changing the logo:  merido-render-icons packaging/icons
#include "glyphs.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QTextStream>

int main(int argc, char* argv[]) {
    // No window is shown; the offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        err << "usage: merido-render-icons <output folder>\n";
        return 2;
    }
    const QDir folder(args.at(1));
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        err << "cannot create " << folder.path() << "\n";
        return 1;
    }
    const QIcon icon = merido::appIcon();
    for (const int side : {16, 32, 48, 64, 128, 256}) {
        const QString file = folder.filePath(QStringLiteral("merido-%1.png").arg(side));
        const QPixmap pixmap = icon.pixmap(QSize(side, side));
        if (pixmap.size() != QSize(side, side) || !pixmap.save(file, "PNG")) {
            err << "cannot write " << file << "\n";
            return 1;
        }
    }
    return 0;
}
