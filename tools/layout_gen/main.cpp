// layout_gen: writes default.xml and the controller pictures from the one
// table of built-in layouts, checking that every key of every layout is
// drawn exactly once in its picture, that no picture draws a stray key,
// and that each picture suits every layout that shows it (go button,
// label contrast).
//
// usage: layout_gen <keyboards-dir> <images-dir> <label-font.ttf>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSaveFile>
#include <QString>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "layout_xml.h"
#include "layouts.h"
#include "picture_checks.h"
#include "pictures.h"

using namespace layout_gen;

namespace {

bool writeFile(const QString &path, const std::string &content) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(content.data(), static_cast<qint64>(content.size())) != static_cast<qint64>(content.size()) ||
        !file.commit()) {
        std::fprintf(stderr, "layout_gen: cannot write %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    return true;
}

// The resources also carry this drawing as "windowsmedia.svg", which no
// layout names.
const std::string kMediaCentrePicture = "Vyrel-windowsmedia.svg";

using Ids = std::pair<std::string, std::string>;

// Element ids of every key name that some layout of this picture uses.
// A name that two layouts draw with different ids is an error.
bool idsOfPicture(const std::string &file, std::map<std::string, Ids> &ids) {
    bool ok = true;
    for (const Layout &layout : builtinLayouts()) {
        if (layout.imageFile() != file)
            continue;
        for (const KeyRow &key : layout.keys) {
            const Ids wanted{key.darkId(), key.highlightId()};
            const auto [it, added] = ids.emplace(key.name, wanted);
            if (!added && it->second != wanted) {
                std::fprintf(stderr, "layout_gen: %s: key \"%s\" has two pairs of ids\n", file.c_str(), key.name);
                ok = false;
            }
        }
    }
    return ok;
}

bool checkCoverage(const Picture &picture, const std::map<std::string, Ids> &ids) {
    bool ok = true;
    std::set<std::string> drawn;
    for (const Picture::Key &key : picture.keys()) {
        if (!drawn.insert(key.name).second) {
            std::fprintf(stderr, "layout_gen: %s: key \"%s\" drawn twice\n", picture.file().c_str(), key.name.c_str());
            ok = false;
        }
        if (!ids.count(key.name)) {
            std::fprintf(stderr, "layout_gen: %s: no layout has key \"%s\"\n", picture.file().c_str(),
                         key.name.c_str());
            ok = false;
        }
    }
    for (const auto &entry : ids) {
        if (!drawn.count(entry.first)) {
            std::fprintf(stderr, "layout_gen: %s: key \"%s\" is not drawn\n", picture.file().c_str(),
                         entry.first.c_str());
            ok = false;
        }
    }
    return ok;
}

bool checkShownPicture(const std::string &file, const std::string &svg) {
    bool ok = true;
    for (const Layout &layout : builtinLayouts()) {
        if (layout.imageFile() != file)
            continue;
        for (const std::string &problem : pictureProblems(QByteArray::fromStdString(svg), layout)) {
            std::fprintf(stderr, "layout_gen: %s shown for %s: %s\n", file.c_str(), layout.name, problem.c_str());
            ok = false;
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: layout_gen <keyboards-dir> <images-dir> <label-font.ttf>\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[3])) < 0) {
        std::fprintf(stderr, "layout_gen: cannot load font %s\n", argv[3]);
        return 1;
    }
    const QString keyboardsDir = QString::fromLocal8Bit(argv[1]);
    const QString imagesDir = QString::fromLocal8Bit(argv[2]);

    bool ok = writeFile(keyboardsDir + "/default.xml", layoutsXml(builtinLayouts()));
    std::set<std::string> pictureFiles;
    for (const Picture &picture : builtinPictures()) {
        std::map<std::string, Ids> ids;
        pictureFiles.insert(picture.file());
        if (!idsOfPicture(picture.file(), ids) || !checkCoverage(picture, ids)) {
            ok = false;
            continue;
        }
        const std::string svg = picture.svg([&ids](const std::string &name) { return ids.at(name); });
        ok = checkShownPicture(picture.file(), svg) && ok;
        ok = writeFile(imagesDir + '/' + QString::fromStdString(picture.file()), svg) && ok;
        if (picture.file() == kMediaCentrePicture)
            ok = writeFile(imagesDir + "/windowsmedia.svg", svg) && ok;
    }
    for (const Layout &layout : builtinLayouts()) {
        if (!pictureFiles.count(layout.imageFile())) {
            std::fprintf(stderr, "layout_gen: no picture %s for %s\n", layout.imageFile().c_str(), layout.name);
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
