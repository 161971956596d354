// The main window's status line against the virtual receiver: long texts
// are read whole, and refusals, cancellations and the bootloader notice
// stay until the user acts or the receiver changes.
#include <QAction>
#include <QFontMetrics>
#include <QGraphicsView>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include <algorithm>

#include "graphicskey.h"
#include "graphicskeyboard.h"
#include "mainwindow.h"
#include "qtest/main_window_test.h"
#include "virtual_receiver.h"

namespace {

const QString kGoPrompt = QStringLiteral("Press go to start the automated process");
const QString kRestart = QStringLiteral("Bootloader detected, restart Vyrel GUI to finish the upgrade");
const QString kUnsupported = QStringLiteral("Error: Unsupported firmware version");

vr::Plug firmware(const char *version, const char *sku = "") {
    vr::Plug p;
    p.version = version;
    p.sku = sku;
    return p;
}

bool commandSent(const char *name) {
    const std::vector<std::string> sent = vr::commands();
    return std::find(sent.begin(), sent.end(), name) != sent.end();
}

int textWidth(const QLabel *label, int points) {
    QFont font = label->font();
    font.setPointSize(points);
    return QFontMetrics(font).horizontalAdvance(label->text());
}

// Every text a label is painted with, in order.
class PaintedTexts : public QObject {
  public:
    explicit PaintedTexts(QLabel *label) : QObject(label) { label->installEventFilter(this); }
    QStringList texts;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            texts << static_cast<QLabel *>(watched)->text();
        return false;
    }
};

} // namespace

class TestStatusLine : public MainWindowTest {
    Q_OBJECT


    template <typename T> T *child(const char *name) { return namedChild<T>(window, name); }
    QLabel *line() { return child<QLabel>("Notification"); }
    void open() {
        window = new MainWindow;
        window->show();
    }
    void choose(const QString &menuText) {
        for (QAction *a : child<QMenu>("menuController")->actions())
            if (a->text() == menuText)
                a->trigger();
    }
    void click(const QString &name) {
        auto *view = child<QGraphicsView>("KeyboardView");
        for (GraphicsKey *k : window->currentKeyboard()->getKeys())
            if (k->getName() == name)
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                                  view->mapFromScene(k->sceneBoundingRect().center()));
    }

    // One step the user may take: a click on go, erase or a key of the
    // picture, or a menu command.
    void act(const QString &step) {
        if (step == "go" || step == "erase")
            QTest::mouseClick(child<QWidget>(qPrintable(step)), Qt::LeftButton);
        else if (step == "key")
            click(window->currentKeyboard()->getKeys().first()->getName());
        else
            child<QAction>(qPrintable(step))->trigger();
    }

  private slots:
    // The label keeps its place; a text that does not fit at 20 points
    // takes the largest size that holds it on one line, down to 11 points,
    // and wraps below that.
    void longTextsAreReadWhole_data() {
        QTest::addColumn<QString>("sku");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fit"); // "full", "smaller" or "wrapped"
        QTest::newRow("go prompt") << "" << "Minimalist" << QStringList{} << kGoPrompt << "full";
        QTest::newRow("Ctrl+Shift+A") << "" << "Full Keyboard" << QStringList{"lshift", "lcontrol", "a"}
                                      << "Press the button to be paired with 'lshift+lcontrol+a'" << "smaller";
        QTest::newRow("partner power") << "Vyrel 2.0 [pemby]" << "Vyrel Tesmar Edition" << QStringList{"power"}
                                       << "Error: feature only supported on vyrel tesmar edition" << "smaller";
        const QStringList modifiers{"lcontrol", "lshift", "rcontrol", "rshift", "lalt", "lwindows", "ralt", "rwindows"};
        QTest::newRow("every modifier") << "" << "Full Keyboard" << (modifiers + QStringList{"a"})
                                        << "Press the button to be paired with '" + modifiers.join('+') + "+a'"
                                        << "wrapped";
    }
    void longTextsAreReadWhole() {
        QFETCH(QString, sku);
        QFETCH(QString, controller);
        QFETCH(QStringList, clicks);
        QFETCH(QString, text);
        QFETCH(QString, fit);
        vr::plug(firmware("4.9.8", qPrintable(sku)));
        open();
        QTRY_COMPARE(window->getConnection(), 2);
        if (controller != "Minimalist")
            choose(controller);
        for (const QString &key : clicks)
            click(key);
        QCOMPARE(line()->text(), text);
        saveScreenshot(window, QStringLiteral("status_") + QString(QTest::currentDataTag()).replace(' ', '_'));

        QCOMPARE(line()->geometry(), QRect(110, 10, 591, 62));
        const int points = line()->font().pointSize();
        const QRect room = line()->contentsRect();
        if (fit == "full") {
            QCOMPARE(points, 20);
            QVERIFY(!line()->wordWrap());
        } else if (fit == "smaller") {
            QVERIFY2(points < 20 && points >= 11, qPrintable(QString::number(points)));
            QVERIFY(!line()->wordWrap());
            QVERIFY(textWidth(line(), points) <= room.width());
            QVERIFY(textWidth(line(), points + 1) > room.width()); // the largest that fits
        } else {
            QCOMPARE(points, 11);
            QVERIFY(line()->wordWrap());
            QVERIFY(textWidth(line(), 11) > room.width());
            const QRect wrapped = QFontMetrics(line()->font()).boundingRect(room, Qt::TextWordWrap, text);
            QVERIFY2(wrapped.height() <= room.height(), qPrintable(QString::number(wrapped.height())));
        }
    }

    // A short text after a long one takes the full size again.
    void shortTextAfterLongOneIsFullSize() {
        vr::plug(firmware("4.9.8"));
        open();
        QTRY_COMPARE(window->getConnection(), 2);
        choose("Full Keyboard");
        click("lshift");
        click("a");
        click("a");
        QCOMPARE(line()->text(), QString("Recording stopped"));
        QCOMPARE(line()->font().pointSize(), 20);
        QVERIFY(!line()->wordWrap());
    }

    // A refused or declined receiver: the text outlives the polls, gives way
    // to the user's next step, and is not left over for another receiver.
    void refusalStays_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("sku");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("connection");
        QTest::newRow("too new") << "4.10.0" << "" << "OK" << "Error: Unsupported firmware version" << 0;
        QTest::newRow("offer declined") << "4.5.0" << "Vyrel 2.0 [pemby]" << "No" << "Canceled" << 2;
    }
    void refusalStays() {
        QFETCH(QString, version);
        QFETCH(QString, sku);
        QFETCH(QString, answer);
        QFETCH(QString, text);
        QFETCH(int, connection);
        const int id = vr::plug(firmware(qPrintable(version), qPrintable(sku)));
        driver->answer(answer);
        open();
        QTRY_COMPARE(driver->boxes().size(), 1);
        QTRY_COMPARE(window->getConnection(), connection);
        QTest::qWait(1000); // several polls
        QCOMPARE(line()->text(), text);
        if (connection == 0)
            saveScreenshot(window, "status_too_new");

        // Choosing a controller is the user's next step.
        window->statusTimer()->stop(); // no poll while the step is answered
        choose("Full Keyboard");
        QCOMPARE(line()->text(), QString("Click a key to start recording"));
        choose("Minimalist");
        window->statusTimer()->start();

        // Plugged in again: the too-new receiver is refused again, in words.
        vr::unplug(id);
        QTRY_COMPARE(window->getConnection(), 0);
        QTest::qWait(300);
        vr::clear_trace();
        vr::replug(id);
        QTRY_VERIFY(commandSent("getversion")); // a poll found it
        QTRY_COMPARE(window->getConnection(), connection);
        QTest::qWait(600); // more polls
        QCOMPARE(line()->text(), connection == 0 ? text : kGoPrompt);
        QCOMPARE(window->getConnection(), connection);
        QCOMPARE(driver->boxes().size(), 1);

        // Another receiver is greeted.
        vr::unplug(id);
        QTRY_COMPARE(window->getConnection(), 0);
        QTest::qWait(300);
        vr::plug(firmware("4.9.8"));
        QTRY_COMPARE(window->getConnection(), 2);
        QCOMPARE(line()->text(), kGoPrompt);
    }

    // A too-new receiver: each step the user tries is answered, and the
    // next poll shows the refusal again, for as long as it is attached.
    void tooNewRefusalOutlivesTheUsersSteps_data() {
        QTest::addColumn<QString>("step");
        QTest::newRow("go") << "go";
        QTest::newRow("erase") << "erase";
        QTest::newRow("key") << "key";
        QTest::newRow("save configuration") << "actionSaveConfiguration";
        QTest::newRow("upload firmware") << "actionUploadFirmware";
    }
    void tooNewRefusalOutlivesTheUsersSteps() {
        QFETCH(QString, step);
        vr::plug(firmware("4.10.0"));
        driver->answer("OK");
        open();
        QTRY_COMPARE(line()->text(), kUnsupported);
        auto *painted = new PaintedTexts(line());
        for (int time = 0; time < 2; ++time) {
            window->statusTimer()->stop(); // no poll while the step is answered
            act(step);
            QCOMPARE(line()->text(), QString("Please connect vyrel"));
            window->statusTimer()->start();
            QTRY_COMPARE(line()->text(), kUnsupported);
            QTest::qWait(1000); // several polls
            QCOMPARE(line()->text(), kUnsupported);
        }
        QCOMPARE(window->getConnection(), 0);
        QCOMPARE(window->windowTitle().section(" - ", -1), QString("Disconnected"));
        QCOMPARE(driver->boxes().size(), 1);
        QVERIFY2(!painted->texts.contains(kGoPrompt), qPrintable(painted->texts.join(" | ")));
    }

    // A bootloader found after the start is upgraded only by a new start:
    // the status line says so, whatever the user did meanwhile.
    void bootloaderAfterTheStartAsksForARestart() {
        open();
        const int app = vr::plug(firmware("4.9.8"));
        QTRY_COMPARE(window->getConnection(), 2);
        vr::unplug(app);
        QTRY_COMPARE(window->getConnection(), 0);
        vr::Plug boot;
        boot.persona = "hid-bl";
        const int bootloader = vr::plug(boot);
        QTRY_COMPARE(line()->text(), kRestart);
        QCOMPARE(window->getConnection(), 0);
        window->statusTimer()->stop(); // no poll while the step is answered
        child<QAction>("actionUploadFirmware")->trigger();
        QCOMPARE(line()->text(), QString("Please connect vyrel"));
        window->statusTimer()->start();
        QTRY_COMPARE(line()->text(), kRestart);

        vr::unplug(bootloader);
        vr::plug(firmware("4.9.8"));
        QTRY_COMPARE(window->getConnection(), 2);
        QCOMPARE(line()->text(), kGoPrompt);
    }
};

VYREL_GUI_TEST_MAIN(TestStatusLine)
#include "test_status_line.moc"
