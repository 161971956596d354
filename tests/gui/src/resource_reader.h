// Reads layout files into plain records for the resource tests.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

struct LayoutKey {
    QMap<QString, QString> attributes;  // as written; absent ones are missing
    QString operator[](const char *name) const { return attributes.value(name); }
};

struct LayoutController {
    QMap<QString, QString> attributes;
    std::vector<LayoutKey> keys;
    QString operator[](const char *name) const { return attributes.value(name); }
    const LayoutKey *key(const QString &name) const;
};

// Parses a layout file with root keyboards; empty on a read or XML error.
std::vector<LayoutController> readLayouts(const QString &path);

QByteArray readResource(const QString &path);
