// picturegen <folder>: draws the compiled-in pictures and writes them as BMP files into the
// folder, and the program's icon as RUZuroRuzaza.ico (the repository's resources/ folder holds
// the committed result). Not run by the build.
#include "iconfile.h"
#include "pictures.h"
#include "ui/fonts.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>

#include <cstdio>

namespace {

// The two characters of the message-box faces need a font that has them.
bool CharacterFontInstalled()
{
    const QFont font(QStringLiteral("Microsoft YaHei"));
    const QFontMetrics metrics(font);
    const bool hasGlyphs = metrics.inFont(QChar(0x662F)) && metrics.inFont(QChar(0x5426));
    std::printf("characters drawn in %s\n", qPrintable(QFontInfo(font).family()));
    return hasGlyphs;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: picturegen <folder>\n");
        return 2;
    }
    EnsureChineseFontSubstitution();
    if (!CharacterFontInstalled()) {
        std::fprintf(stderr, "no installed font has the characters of the message-box faces\n");
        return 1;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (const Picture& picture : DrawAllPictures()) {
        const QString path = folder.filePath(picture.strFileName);
        if (!picture.image.save(path, "BMP")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s %dx%d\n", qPrintable(path), picture.image.width(), picture.image.height());
    }
    const std::vector<QImage> icon = ProgramIconImages();
    QFile iconFile(folder.filePath(QStringLiteral("RUZuroRuzaza.ico")));
    if (!iconFile.open(QIODevice::WriteOnly) || iconFile.write(IconFileOf(icon)) < 0 || !iconFile.flush()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(iconFile.fileName()));
        return 1;
    }
    std::printf("%s %zu sizes\n", qPrintable(iconFile.fileName()), icon.size());
    return 0;
}
