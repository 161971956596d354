/*
 * Turns layout XML into records in document order: a keyboard element opens a controller, and each
 * key element joins the latest one. A file that can't be opened gives empty bytes, which the XML
 * reader reports as an error, so it ends in the same empty list as broken XML.
 */
#include "resource_reader.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

QMap<QString, QString> attributeMap(const QXmlStreamAttributes &attributes) {
    QMap<QString, QString> map;
    for (const QXmlStreamAttribute &a : attributes)
        map.insert(a.name().toString(), a.value().toString());
    return map;
}

}  // namespace

// The pointer leads into keys and holds only while that vector is unchanged.
const LayoutKey *LayoutController::key(const QString &name) const {
    for (const LayoutKey &k : keys)
        if (k["name"] == name)
            return &k;
    return nullptr;
}

std::vector<LayoutController> readLayouts(const QString &path) {
    std::vector<LayoutController> controllers;
    QXmlStreamReader xml(readResource(path));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("keyboard"))
            controllers.push_back({attributeMap(xml.attributes()), {}});
        else if (xml.name() == QLatin1String("key") && !controllers.empty())
            controllers.back().keys.push_back({attributeMap(xml.attributes())});
    }
    if (xml.hasError())
        controllers.clear();
    return controllers;
}

QByteArray readResource(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
