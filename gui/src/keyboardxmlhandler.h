// SAX handler of a controller layout file: one GraphicsKeyboard per
// `keyboard` element, one key per `key` element. Only keyboardxmlhandler.cpp
// includes this header: its base class is one of Qt's deprecated XML classes.
#pragma once

#include <QList>
#include <QString>
#include <QXmlDefaultHandler>

class GraphicsKeyboard;
class QDir;

class KeyboardXmlHandler : public QXmlDefaultHandler {
  public:
    explicit KeyboardXmlHandler(QDir *baseDir);

    bool startDocument() override;
    bool startElement(const QString &namespaceURI, const QString &localName, const QString &qName,
                      const QXmlAttributes &atts) override;
    bool endElement(const QString &namespaceURI, const QString &localName, const QString &qName) override;
    bool characters(const QString &ch) override;
    bool fatalError(const QXmlParseException &exception) override;

    void setKeyboardList(QList<GraphicsKeyboard *> *list);
    QString getErrorString() const;

  private:
    void warnUnusedAttributes(const QXmlAttributes &atts, const QStringList &used);
    void startKey(const QXmlAttributes &atts);
    void startKeyboard(const QXmlAttributes &atts);
    bool insideBaseFolder(const QString &imagePath) const;

    GraphicsKeyboard *current_keyboard = nullptr;
    QList<GraphicsKeyboard *> *keyboard_list = nullptr;
    QString error_string;
    QDir *base_dir;
};
