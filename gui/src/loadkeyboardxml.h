// Loading one controller layout file: schema validation, then parsing into
// GraphicsKeyboard objects appended to a list.
#pragma once

#include <QList>
#include <QString>

class GraphicsKeyboard;
class QDir;
class QXmlSchemaValidator;

// Validates `path` with `validator` (when given) and parses it, appending
// one controller per `keyboard` element to `keyboardList`; the controllers
// belong to the list's owner. `baseDir` is the folder of a user layout file
// (null for the built-in file): a relative path is taken inside it and
// pictures must lie inside it. False when the file fails validation,
// cannot be opened or fails to parse; a parse failure shows a box with
// every line the parser collected, and controllers completed before the
// error stay in the list.
bool LoadKeyboardXml(const QString &path, QXmlSchemaValidator *validator, QDir *baseDir,
                     QList<GraphicsKeyboard *> *keyboardList);
