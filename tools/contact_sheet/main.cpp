// contact_sheet: draws every controller of a layout file twice, with its
// keys dark and with every key lit, the way the program places them (each
// element at its own bounds), into one PNG.
//
// usage: contact_sheet <layout.xml> <images-dir> <out.png> [panel-width] [controller]
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Element ids, in the controller's SVG image, of one key's unlit and lit drawing. They are copied
// from the layout as they stand and are not checked against the image.
struct Key {
    QString dark, highlight;
};

struct Controller {
    QString name, image;
    std::vector<Key> keys;
};

// Fills out in document order in a single pass. A key belongs to the most recently started
// keyboard element, and one that comes before any keyboard is ignored. Returns false when the file
// can't be opened, is malformed or holds no keyboard; after a parse error, out may already hold
// the controllers read up to that point.
bool readLayouts(const QString &path, std::vector<Controller> &out) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto attrs = xml.attributes();
        if (xml.name() == QLatin1String("keyboard"))
            out.push_back({attrs.value("name").toString(), attrs.value("image").toString(), {}});
        else if (xml.name() == QLatin1String("key") && !out.empty())
            out.back().keys.push_back({attrs.value("dark").toString(), attrs.value("highlight").toString()});
    }
    // A parse error also makes atEnd() true, so the loop ends the same way for bad and good files,
    // and only hasError() tells them apart.
    return !xml.hasError() && !out.empty();
}

// Draws one controller scaled into target: the background, then each key.
void drawController(QPainter &p, QSvgRenderer &renderer, const Controller &c, bool lit, const QRectF &target) {
    // The scene is the union of the background and the keys of this state, so a key that sticks
    // out beyond the background still fits in the panel. An id the image lacks gives a null
    // rectangle, which leaves the union as it was.
    QRectF scene = renderer.boundsOnElement("background");
    for (const Key &k : c.keys)
        scene |= renderer.boundsOnElement(lit ? k.highlight : k.dark);
    if (scene.isEmpty())
        return;
    // The smaller ratio keeps the proportions and fits both sides: a 1000 x 400 scene in a 424 x
    // 204 target gets min(0.424, 0.51) = 0.424 and is drawn 424 x 169.6.
    const double scale = std::min(target.width() / scene.width(), target.height() / scene.height());
    p.save();
    // Points are scaled first and then moved, so the shift uses the scaled scene centre, which
    // lands on the target's centre.
    p.translate(target.center().x() - scene.center().x() * scale, target.center().y() - scene.center().y() * scale);
    p.scale(scale, scale);
    renderer.render(&p, "background", renderer.boundsOnElement("background"));
    for (const Key &k : c.keys) {
        const QString &id = lit ? k.highlight : k.dark;
        // Without explicit bounds, render() would stretch the element over the whole viewport.
        renderer.render(&p, id, renderer.boundsOnElement(id));
    }
    p.restore();
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: contact_sheet <layout.xml> <images-dir> <out.png> [panel-width] [controller]\n");
        return 2;
    }
    // Must come before the QGuiApplication, which picks its platform plugin when constructed. A
    // platform already set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::vector<Controller> controllers;
    if (!readLayouts(QString::fromLocal8Bit(argv[1]), controllers)) {
        std::fprintf(stderr, "contact_sheet: cannot read %s\n", argv[1]);
        return 1;
    }
    if (argc > 5) {
        const QString only = QString::fromLocal8Bit(argv[5]);
        std::vector<Controller> picked;
        for (const Controller &c : controllers)
            if (c.name == only)
                picked.push_back(c);
        controllers = picked;
    }
    const int panelW = argc > 4 ? QString(argv[4]).toInt() : 440;
    const int panelH = panelW / 2, pad = 16, title = 26;
    const int perRow = controllers.size() > 1 ? 2 : 1;
    // Rounds up, so three controllers at two per row take two rows. With the default width of 440,
    // a cell is 896 wide and 262 high, and that sheet is 1840 x 540.
    const int rows = static_cast<int>((controllers.size() + perRow - 1) / perRow);
    const int cellW = 2 * panelW + pad, cellH = title + panelH + pad;
    QImage sheet(pad + perRow * (cellW + pad), pad + rows * cellH, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor("#0b0c0e"));
    // Declared after the sheet, so an early return destroys the painter before the image it paints
    // on.
    QPainter p(&sheet);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    QFont font("DejaVu Sans");
    font.setPixelSize(15);
    p.setFont(font);
    for (size_t i = 0; i < controllers.size(); ++i) {
        const Controller &c = controllers[i];
        const int x = pad + static_cast<int>(i % perRow) * (cellW + pad);
        const int y = pad + static_cast<int>(i / perRow) * cellH;
        QString file = c.image;
        // Maps a resource path to the images folder: ":/images/a.svg" becomes
        // "<images-dir>/a.svg". A path without the prefix is opened as written.
        file.replace(QLatin1String(":/images/"), QString::fromLocal8Bit(argv[2]) + '/');
        QSvgRenderer renderer(file);
        p.setPen(QColor("#d0d4da"));
        p.drawText(x, y + 17, QString("%1 (%2 keys, %3)").arg(c.name).arg(c.keys.size()).arg(c.image));
        if (!renderer.isValid()) {
            std::fprintf(stderr, "contact_sheet: cannot render %s\n", qPrintable(file));
            return 1;
        }
        for (int lit = 0; lit < 2; ++lit) {
            const QRectF panel(x + lit * (panelW + pad), y + title, panelW, panelH);
            p.fillRect(panel, QColor("#1a1c20"));
            drawController(p, renderer, c, lit == 1, panel.adjusted(8, 8, -8, -8));
        }
    }
    p.end();
    QSaveFile out(QString::fromLocal8Bit(argv[3]));
    // The target is replaced only by commit(), which runs only after the PNG was encoded, so a
    // failure leaves an existing file untouched.
    if (!out.open(QIODevice::WriteOnly) || !sheet.save(&out, "PNG") || !out.commit()) {
        std::fprintf(stderr, "contact_sheet: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
