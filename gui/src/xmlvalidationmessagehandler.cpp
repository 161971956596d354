/*
 * Turns each validator message into a modal box, whatever its type. The box runs through
 * WaitTick::exec, so handleMessage returns only after the user closes it, and the program's window
 * timers and close requests are held meanwhile.
 */
#include "xmlvalidationmessagehandler.h"

#include "window_tick.h"

#include <QMessageBox>
#include <QPixmap>
#include <QSourceLocation>

XmlValidationMessageHandler::XmlValidationMessageHandler(QObject *parent) : QAbstractMessageHandler(parent) {}

void XmlValidationMessageHandler::handleMessage(QtMsgType, const QString &description, const QUrl &,
                                                const QSourceLocation &sourceLocation) {
    QMessageBox box;
    box.setText(QStringLiteral("Error parsing %1 at line: %2 column: %3.")
                    .arg(sourceLocation.uri().toString())
                    .arg(sourceLocation.line())
                    .arg(sourceLocation.column()));
    box.setInformativeText(description);
    box.setStandardButtons(QMessageBox::Ok);
    box.setIconPixmap(QPixmap(QStringLiteral(":/images/exclamation.png")));
    WaitTick::exec(box);
}
