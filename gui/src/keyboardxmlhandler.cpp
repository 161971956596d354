/*
 * Turns a controller layout file into GraphicsKeyboard objects. LoadKeyboardXml validates the
 * file, then lets Qt's SAX reader call the handler: a `keyboard` start tag creates a controller
 * and makes it current, and the `key` tags after it add keys to it. Bad elements are noted in an
 * error string and skipped, while a syntax error ends the parse. The collected text is shown only
 * when parsing fails. The list must be set before parsing starts.
 */
#include "keyboardxmlhandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QUrl>
#include <QXmlSchemaValidator>

#include "graphicskeyboard.h"
#include "loadkeyboardxml.h"
#include "window_tick.h"

namespace {

// "0x.." as hexadecimal, anything else as decimal; 0 when it does not convert.
int byteValue(const QString &text) {
    // "0x1e" loses its prefix and gives 30, as "30" does. The prefix is matched in lower case, so
    // "0X1e" gives 0.
    if (text.startsWith(QLatin1String("0x")))
        return text.mid(2).toInt(nullptr, 16);
    return text.toInt();
}

} // namespace

KeyboardXmlHandler::KeyboardXmlHandler(QDir *baseDir) : base_dir(baseDir) {}

void KeyboardXmlHandler::setKeyboardList(QList<GraphicsKeyboard *> *list) {
    keyboard_list = list;
}

QString KeyboardXmlHandler::getErrorString() const {
    return error_string;
}

bool KeyboardXmlHandler::startDocument() {
    error_string.clear();
    // Keys that come before the first accepted keyboard have nowhere to go and are ignored.
    current_keyboard = nullptr;
    return true;
}

bool KeyboardXmlHandler::endElement(const QString &, const QString &, const QString &) {
    return true;
}

bool KeyboardXmlHandler::characters(const QString &) {
    return true;
}

bool KeyboardXmlHandler::fatalError(const QXmlParseException &exception) {
    // Appended, so warnings collected earlier stay in the text; returning false stops the reader.
    error_string += QStringLiteral("ERROR: Parsing line %1 column %2: %3\n")
                        .arg(exception.lineNumber())
                        .arg(exception.columnNumber())
                        .arg(exception.message());
    return false;
}

bool KeyboardXmlHandler::startElement(const QString &, const QString &, const QString &qName,
                                      const QXmlAttributes &atts) {
    if (qName == QLatin1String("key"))
        startKey(atts);
    else if (qName == QLatin1String("keyboard"))
        startKeyboard(atts);
    // True even for a rejected element, so one bad key or keyboard does not end the parse.
    return true;
}

void KeyboardXmlHandler::warnUnusedAttributes(const QXmlAttributes &atts, const QStringList &used) {
    for (int i = 0; i < atts.count(); ++i) {
        // An unknown attribute costs a message and nothing more; the element is still used.
        if (!used.contains(atts.qName(i)))
            error_string += QStringLiteral("WARNING: attribute %1 ignored.\n").arg(atts.qName(i));
    }
}

void KeyboardXmlHandler::startKey(const QXmlAttributes &atts) {
    // Also drops the keys of a keyboard that startKeyboard rejected.
    if (!current_keyboard)
        return;
    warnUnusedAttributes(atts, {"name", "tooltip", "highlight", "dark", "usb", "ismodifier", "modifier",
                                "sequence"});
    const QString name = atts.value(QStringLiteral("name"));
    const QString tooltip = atts.value(QStringLiteral("tooltip"));
    const QString highlight = atts.value(QStringLiteral("highlight"));
    const QString dark = atts.value(QStringLiteral("dark"));
    const int ismodifier = atts.value(QStringLiteral("ismodifier")).toInt();
    const int sequence = atts.value(QStringLiteral("sequence")).toInt();
    const int usb = byteValue(atts.value(QStringLiteral("usb")));
    const int modifier = byteValue(atts.value(QStringLiteral("modifier")));
    // The other attributes are optional: a missing usb, modifier or sequence reads as 0, and a key
    // is a modifier only when ismodifier converts to 1.
    if (name.isEmpty() || tooltip.isEmpty() || highlight.isEmpty() || dark.isEmpty()) {
        error_string += QStringLiteral("ERROR: key %1 missing required attributes and is ignored.\n").arg(name);
        return;
    }
    current_keyboard->addKey(name, tooltip, highlight, dark, ismodifier == 1, usb, modifier, sequence);
}

// Climbs from the picture to the root: true when a folder on the way is the
// base folder. Symbolic links are resolved, so a link inside the folder
// cannot lead outside it.
bool KeyboardXmlHandler::insideBaseFolder(const QString &imagePath) const {
    const QString base = QFileInfo(base_dir->absolutePath()).canonicalFilePath();
    const QFileInfo picture(imagePath);
    // An existing picture is judged by the folder its links lead to, a missing one by the folder
    // in its path. With base /a/b, /a/b/img/x.svg climbs from /a/b/img to /a/b and matches. A
    // folder that is missing or unreadable on the way ends the climb with false.
    QDir dir = picture.exists() ? QFileInfo(picture.canonicalFilePath()).dir() : picture.dir();
    while (dir.exists() && QFileInfo(dir.path()).isReadable()) {
        if (QFileInfo(dir.path()).canonicalFilePath() == base)
            return true;
        if (!dir.cdUp())
            return false;
    }
    return false;
}

void KeyboardXmlHandler::startKeyboard(const QXmlAttributes &atts) {
    warnUnusedAttributes(atts, {"name", "menu", "image", "type", "valign"});
    QString name = atts.value(QStringLiteral("name"));
    const QString menu = atts.value(QStringLiteral("menu"));
    QString image = atts.value(QStringLiteral("image"));
    const QString type = atts.value(QStringLiteral("type"));
    const QString valignText = atts.value(QStringLiteral("valign"));

    if (base_dir) {
        image = QDir::cleanPath(QDir(base_dir->absolutePath()).filePath(image));
        // The picture's path in the name keeps apart user layouts that share a name but not a
        // picture. Both markers are filled in one call, so a "%2" within the path is not replaced.
        // A picture outside the base folder leaves `image` empty, which the check further down
        // rejects.
        name = QStringLiteral("%1_%2").arg(image, name);
        if (!insideBaseFolder(image))
            image.clear();
    }
    if (type != QLatin1String("normal") && type != QLatin1String("sequenced"))
        error_string += QStringLiteral("WARNING: keyboard %1 should have type of normal or sequenced.\n").arg(name);

    // The middle stays in force when the attribute is absent, is not a number or lies outside 0 to
    // 1.
    double valign = 0.5;
    if (!valignText.isEmpty()) {
        bool ok = false;
        const double value = valignText.toDouble(&ok);
        if (!ok || value < 0 || value > 1)
            error_string += QStringLiteral("WARNING: keyboard %1 has invalid value. Should be a decimal in range "
                                           "0 to 1 (inclusive).\n")
                                .arg(name);
        else
            valign = value;
    }

    if (name.isEmpty() || image.isEmpty()) {
        error_string += QStringLiteral("ERROR: keyboard %1 missing critical attribute.\n").arg(name);
        // Without this, the keys of the rejected keyboard would be added to the one before it.
        current_keyboard = nullptr;
        return;
    }
    current_keyboard =
        new GraphicsKeyboard(image, name, menu, type == QLatin1String("sequenced"), valign, nullptr);
    // Appended at the start tag, before its keys are read, so a later syntax error leaves it in
    // the list with the keys it had so far. It has no parent: the list's owner deletes it.
    keyboard_list->append(current_keyboard);
}

bool LoadKeyboardXml(const QString &path, QXmlSchemaValidator *validator, QDir *baseDir,
                     QList<GraphicsKeyboard *> *keyboardList) {
    const QString filePath = baseDir ? baseDir->filePath(path) : path;
    // A failed validation returns without a box; so does a file that cannot be opened.
    if (validator && !validator->validate(QUrl::fromLocalFile(filePath)))
        return false;

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    KeyboardXmlHandler handler(baseDir);
    handler.setKeyboardList(keyboardList);
    QXmlInputSource source(&file);
    QXmlSimpleReader reader;
    // One object takes both roles, so element warnings and the parser's error end up in the same
    // string.
    reader.setContentHandler(&handler);
    reader.setErrorHandler(&handler);
    const bool parsed = reader.parse(source);
    file.close();

    if (!parsed) {
        QMessageBox box;
        box.setText(QStringLiteral("Error parsing ") + filePath + QStringLiteral("."));
        box.setDetailedText(handler.getErrorString());
        box.setStandardButtons(QMessageBox::Ok);
        box.setIconPixmap(QPixmap(QStringLiteral(":/images/exclamation.png")));
        WaitTick::exec(box);
    }
    return parsed;
}
