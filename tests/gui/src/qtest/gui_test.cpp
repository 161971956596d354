/*
 * Prepares the process for a Qt Test class and runs it, and supplies the helpers its tests share.
 * Message boxes are answered by a 20 ms timer that also fires inside a box's own event loop, so
 * answers are queued before the step that opens the box. The picture writer and the list of lit
 * keys go together: one makes the elements a key is drawn from, the other reports which keys are
 * highlighted.
 */
#include "gui_test.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include "graphicskey.h"
#include "graphicskeyboard.h"
#include "gui_resources.h"

namespace {

QtMessageHandler previous_handler = nullptr;

// Qt only warns about a bad connect and goes on, so the process is aborted here to make it fail.
void failOnBadConnect(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (message.startsWith(QLatin1String("QObject::connect:"))) {
        fprintf(stderr, "FAIL: %s\n", qPrintable(message));
        std::abort();
    }
    previous_handler(type, context, message);
}

} // namespace

int runGuiTest(int argc, char **argv, QObject *(*make)(), const char *) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before app, so the folder is removed only after the application is gone. HOME is
    // set before app is built, so nothing that reads it from then on sees the real one.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    previous_handler = qInstallMessageHandler(failOnBadConnect);
    QApplication app(argc, argv);
    initGuiResources();
    QObject *test = make();
    const int rc = QTest::qExec(test, argc, argv);
    // Deleted while app still exists, because widgets the test may hold need a live QApplication.
    delete test;
    return rc;
}

ModalDriver::ModalDriver(QObject *parent) : QObject(parent) {
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &ModalDriver::poll);
    timer->start(20);
}

void ModalDriver::answer(const QString &buttonText) {
    answers.append(buttonText);
}

void ModalDriver::poll() {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    SeenBox s;
    s.title = box->windowTitle();
    s.text = box->text();
    s.informative = box->informativeText();
    s.detailed = box->detailedText();
    s.hasIconPixmap = !box->iconPixmap().isNull();
    QAbstractButton *choice = nullptr;
    const QString wanted = answers.isEmpty() ? QString() : answers.first();
    for (QAbstractButton *button : box->buttons()) {
        const QString text = button->text().remove(QLatin1Char('&'));
        // QMessageBox adds this button itself for detailed text; clicking it would only unfold the
        // text and leave the box open.
        if (box->buttonRole(button) == QMessageBox::ActionRole && text == QLatin1String("Show Details..."))
            continue;
        s.buttons.append(text);
        // Without an answer the first button is taken. An answer that matches no button leaves
        // choice null, and the box is rejected below.
        if (text == wanted || (wanted.isEmpty() && !choice))
            choice = button;
    }
    if (box->defaultButton())
        s.defaultButton = box->defaultButton()->text().remove(QLatin1Char('&'));
    seen.append(s);
    // Used up even when no button matched, so later boxes still get their own answers.
    if (!answers.isEmpty())
        answers.removeFirst();
    if (choice)
        choice->click();
    else
        box->reject();
}

void writeTestPicture(const QString &path, const QStringList &keyIds) {
    // Two ids give a width of 2 * 60 + 10 = 130: keys at x 10 and 70, each 50 wide, with 10 units
    // around them.
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"100\">\n"
                                 "<rect id=\"background\" x=\"0\" y=\"0\" width=\"%1\" height=\"100\" "
                                 "fill=\"#202020\"/>\n")
                      .arg(keyIds.size() * 60 + 10);
    for (int i = 0; i < keyIds.size(); ++i) {
        const int x = 10 + i * 60;
        svg += QStringLiteral("<rect id=\"%1_g\" x=\"%2\" y=\"20\" width=\"50\" height=\"50\" fill=\"#404040\"/>\n"
                              "<rect id=\"%1_h\" x=\"%2\" y=\"20\" width=\"50\" height=\"50\" fill=\"#40c040\"/>\n")
                   .arg(keyIds[i])
                   .arg(x);
    }
    svg += QStringLiteral("</svg>\n");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failure is recorded and leaves this helper; it does not by itself end the calling test.
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(svg.toUtf8());
}

QString saveScreenshot(QWidget *widget, const QString &name) {
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    const QString path = QStringLiteral(SCREENSHOT_DIR "/") + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}

QStringList litKeys(const GraphicsKeyboard *keyboard) {
    QStringList out;
    for (GraphicsKey *key : keyboard->getKeys())
        if (key->isHighlighted())
            out << key->getName();
    return out;
}
