#include "SkinPainter.h"

#include <QDir>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <vector>

namespace {

struct Picture {
    const char* name;
    QSize size;
    PaintFn paint;
    bool alpha;
};

std::vector<Picture>& Pictures()
{
    // Constructed on the first call, so a registrar in another source file can add to it whatever
    // order the static objects are initialised in.
    static std::vector<Picture> pictures;
    return pictures;
}

} // namespace

PictureRegistrar::PictureRegistrar(const char* name, int width, int height, PaintFn paint, bool alpha)
{
    Pictures().push_back(Picture{name, QSize(width, height), paint, alpha});
}

QFont Skin::Font(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: skinpainter OUTPUT_FOLDER [PICTURE...]\n");
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "skinpainter: cannot create %s\n", argv[1]);
        return 1;
    }
    // Named pictures only, when names follow the folder (each window keeps its own folder).
    QStringList only;
    for (int i = 2; i < argc; ++i)
        only << QString::fromLocal8Bit(argv[i]);
    for (const Picture& picture : Pictures()) {
        if (!only.isEmpty() && !only.contains(QString::fromLatin1(picture.name)))
            continue;
        // Each picture at its size, and at twice its size for high-density screens (NAME@2x.png,
        // which the client takes there): painted in the same points, so that lines and text come
        // out sharp instead of enlarged.
        for (const int scale : {1, 2}) {
            QImage image(picture.size * scale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(picture.alpha ? Qt::transparent : Qt::white);
            {
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                p.setRenderHint(QPainter::TextAntialiasing);
                picture.paint(p, picture.size);
            }
            if (!picture.alpha)
                image = image.convertToFormat(QImage::Format_RGB32);
            const QString file = out.filePath(QString::fromLatin1(picture.name)
                                              + (scale == 1 ? QStringLiteral(".png") : QStringLiteral("@2x.png")));
            if (!image.save(file, "PNG")) {
                std::fprintf(stderr, "skinpainter: cannot write %s\n", qPrintable(file));
                return 1;
            }
            std::printf("%s %dx%d\n", qPrintable(file), image.width(), image.height());
        }
    }
    return 0;
}
