// svg_render: renders an SVG drawing to a PNG of the given size.
//
// usage: svg_render <in.svg> <out.png> <width> <height> [font.ttf ...]
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

#include <cstdio>

// Exit status 2 means too few arguments and 1 a font, drawing, size or output that failed.
int main(int argc, char **argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: svg_render <in.svg> <out.png> <width> <height> [font.ttf ...]\n");
        return 2;
    }
    // QGuiApplication picks its platform plugin while it is constructed, so the variable has to be
    // set first. A value already present wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    for (int i = 5; i < argc; ++i) {
        if (QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[i])) < 0) {
            std::fprintf(stderr, "svg_render: cannot load font %s\n", argv[i]);
            return 1;
        }
    }
    // toInt() gives 0 for text that is not a number, so "12px" fails the same check as a zero or
    // negative size.
    const int width = QString(argv[3]).toInt(), height = QString(argv[4]).toInt();
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid() || width <= 0 || height <= 0) {
        std::fprintf(stderr, "svg_render: cannot render %s at %sx%s\n", argv[1], argv[3], argv[4]);
        return 1;
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    renderer.render(&painter);
    painter.end();

    // QSaveFile replaces the target only in commit(), so a failed encode leaves an existing PNG as
    // it was.
    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG") || !out.commit()) {
        std::fprintf(stderr, "svg_render: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
