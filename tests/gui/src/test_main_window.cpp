// The main window against the virtual receiver: the form, the connection
// poll, layouts and the Controllers menu, fitting, the key-press echo, the
// update box and closing.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QGraphicsView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <cmath>
#include <thread>

#include "graphicskey.h"
#include "graphicskeyboard.h"
#include "gui_version.h"
#include "keyboardgview.h"
#include "mainwindow.h"
#include "picture_placement.h"
#include "qtest/main_window_test.h"
#include "virtual_receiver.h"
#include "vyrelbutton.h"

namespace {

// Drives a real MainWindow against a simulated receiver and checks what the user would see:
// titles, labels, menus, layouts and message boxes. A test usually writes any layout files first,
// then opens the window, then plugs or unplugs receivers through vr:: calls. The window learns of
// these from its own timer poll, so results that depend on the poll are awaited with QTRY_ macros,
// while effects of a direct call are compared at once. The window and the box driver are shared
// through the fixture, and cleanup() clears up after each test.
const QString kTitle = QStringLiteral("Vyrel v" VYREL_FULL_VERSION " - ");

// Follows QDir::homePath(); cleanup() deletes this folder with everything in it after each test.
QString userLayouts() {
    return QDir::homePath() + "/.config/Vyrel/keyboards";
}

// Writes a layout with the single key "k". The name serves as both the layout's name and its menu
// text, and the image is given relative to the layout file. The arguments go into the XML
// unescaped, so they must hold no XML special characters. QVERIFY expands to a bare return, which
// is why the function returns void.
void writeLayout(const QString &path, const QString &name, const QString &image, const QString &valign = "0.5") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The three-argument arg() fills all places in one pass, so a percent sign inside a name is
    // not taken for another place marker.
    f.write(QString("<?xml version=\"1.0\"?>\n<keyboard name=\"%1\" menu=\"%1\" image=\"%2\" type=\"normal\" "
                    "valign=\"%3\"><key name=\"k\" tooltip=\"k\" dark=\"k_g\" highlight=\"k_h\" usb=\"4\"/>"
                    "</keyboard>\n")
                .arg(name, image, valign)
                .toUtf8());
}

// QImage comparison also compares the pixel format, so both sides of a picture check are converted
// to ARGB32 first.
QImage pixmapImage(const QLabel *label) {
    return label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// QtTest runs each private slot as a test, apart from cleanup() and the slots ending in _data,
// which supply the rows for the test of the same name.
class TestMainWindow : public MainWindowTest {
    Q_OBJECT


    template <typename T> T *child(const char *name) { return window->findChild<T *>(name); }
    QString notification() { return child<QLabel>("Notification")->text(); }
    // Matches the whole visible text and gives nullptr when no entry has it. The callers use the
    // result directly, with texts that controllersMenuListsEveryLayoutButMac() expects in the
    // menu.
    QAction *controllerAction(const QString &text) {
        for (QAction *a : child<QMenu>("menuController")->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    // Tests with user layouts write them before calling this. No event loop runs here, so the
    // first poll has not happened yet when it returns.
    void openWindow() {
        window = new MainWindow;
        window->show();
    }

  private slots:
    // QtTest calls this after every test and every data row. It hides the base class's slot, so
    // that one has to be called explicitly.
    void cleanup() {
        MainWindowTest::cleanup();
        // Layouts left behind would show up in the next test's window. A symbolic link is deleted
        // itself and not followed, so the loop made in userFoldersAreWalkedFilesFirst() ends here
        // too.
        QDir(userLayouts()).removeRecursively();
    }

    void formHasItsObjects() {
        openWindow();
        // Object names are case-sensitive: "indicator" is a label and "Indicator" a button, two
        // different widgets.
        const QList<QPair<const char *, const char *>> objects = {
            {"centralWidget", "QWidget"},     {"text_frame", "QFrame"},         {"textbox", "QLabel"},
            {"indicator", "QLabel"},          {"Notification", "QLabel"},       {"erase", "vyrelButton"},
            {"frame_adv", "QFrame"},          {"KeyboardView", "KeyboardGView"}, {"progressBar", "QProgressBar"},
            {"Indicator", "QPushButton"},     {"go", "vyrelButton"},            {"version", "QLabel"},
            {"BackgroundImage", "QLabel"},    {"menuBar", "QMenuBar"},          {"menuFile", "QMenu"},
            {"menuController", "QMenu"},      {"menuHelp", "QMenu"},
        };
        for (const auto &o : objects) {
            QObject *found = window->findChild<QObject *>(o.first);
            QVERIFY2(found, o.first);
            // className() gives the object's actual class, so a plain QPushButton in place of a
            // vyrelButton fails although it is the base of similar widgets.
            QCOMPARE(found->metaObject()->className(), o.second);
        }
        QCOMPARE(window->objectName(), QString("MainWindow"));
        QCOMPARE(window->centralWidget()->size(), QSize(801, 580));
        QCOMPARE(child<QWidget>("KeyboardView")->geometry(), QRect(0, 90, 801, 401));
        QCOMPARE(child<QWidget>("go")->geometry(), QRect(710, 420, 81, 61));
        // BackgroundImage at the bottom, frame_adv on top.
        const QObjectList stack = window->centralWidget()->children();
        // children() follows the stacking order, lowest first, so a smaller index means painted
        // beneath.
        QVERIFY(stack.indexOf(child<QWidget>("BackgroundImage")) < stack.indexOf(child<QWidget>("text_frame")));
        QVERIFY(stack.indexOf(child<QWidget>("text_frame")) < stack.indexOf(child<QWidget>("frame_adv")));

        QStringList fileMenu;
        // Separators become "-", so the comparison covers the grouping and order of the entries as
        // well as their names and texts.
        for (QAction *a : child<QMenu>("menuFile")->actions())
            fileMenu << (a->isSeparator() ? "-" : a->objectName() + ":" + a->text());
        QCOMPARE(fileMenu, (QStringList{"actionSaveConfiguration:Save Configuration",
                                        "actionLoadConfiguration:Load Configuration",
                                        "actionClearConfiguration:Clear Configuration", "-",
                                        "actionUploadFirmware:Upgrade Firmware", "-", "actionAdvanced:Advanced",
                                        "actionDeviceLog:Device Log", "actionQuit:Quit"}));
        QStringList helpMenu;
        for (QAction *a : child<QMenu>("menuHelp")->actions())
            helpMenu << a->text();
        QCOMPARE(helpMenu, (QStringList{"About", "Support", "Check for updates..."}));
        QStringList bar;
        for (QAction *a : window->menuBar()->actions())
            bar << a->text();
        QCOMPARE(bar, (QStringList{"File", "Controllers", "Help"}));
    }

    void controllersMenuListsEveryLayoutButMac() {
        openWindow();
        QStringList texts;
        int checked = 0;
        for (QAction *a : child<QMenu>("menuController")->actions()) {
            texts << a->text();
            // A bool adds 0 or 1. Together with the check on the first entry, a total of 1 proves
            // that no other entry is checked.
            checked += a->isChecked();
        }
        QCOMPARE(texts, (QStringList{"Minimalist", "Channels", "NVIDIA Shield", "NVIDIA Shield GEN2", "PS4",
                                     "Full Keyboard", "Boxee", "Kodi", "Microsoft WMC", "Media Keys", "Fire TV",
                                     "XBOX 360", "Vyrel Tesmar Edition"}));
        QVERIFY(child<QMenu>("menuController")->actions().first()->isChecked());
        QCOMPARE(checked, 1);
        // The entry shows the menu text but carries the layout's own name as data; the two can
        // differ, as here.
        QCOMPARE(controllerAction("Full Keyboard")->data().toString(), QString("Windows_us101"));
    }

    void choosingAControllerShowsIt() {
        openWindow();
        QCOMPARE(window->currentKeyboard()->getName(), QString("Minimalist"));
        // isHidden() tells whether the widget itself was hidden, whatever the state of its
        // parents.
        QVERIFY(!child<QWidget>("go")->isHidden());
        QCOMPARE(notification(), QString("Press go to start the automated process"));

        controllerAction("Full Keyboard")->trigger();
        QCOMPARE(window->currentKeyboard()->getName(), QString("Windows_us101"));
        QVERIFY(child<QWidget>("go")->isHidden());
        QCOMPARE(notification(), QString("Click a key to start recording"));
        QVERIFY(!controllerAction("Minimalist")->isChecked());
        // Choosing the shown layout again keeps it, checked.
        controllerAction("Full Keyboard")->trigger();
        // Triggering a plain checkable action a second time would uncheck it, so this fails if the
        // menu lets the current entry be toggled off.
        QVERIFY(controllerAction("Full Keyboard")->isChecked());
        QCOMPARE(window->currentKeyboard()->getName(), QString("Windows_us101"));
        // An unknown name is refused with false, and the layout shown before stays current.
        QVERIFY(!window->SetKeyboard("No such layout"));
        QCOMPARE(window->currentKeyboard()->getName(), QString("Windows_us101"));
    }

    void languageChangeTranslatesTheFormAgain() {
        openWindow();
        child<QLabel>("Notification")->setText("changed");
        QEvent change(QEvent::LanguageChange);
        // sendEvent() delivers at once, so the event may live on the stack and the result can be
        // compared without waiting.
        QCoreApplication::sendEvent(window, &change);
        // The form's own text says "Hit go", whereas choosing a layout writes "Press go". The
        // difference proves that the text came from translating the form again.
        QCOMPARE(notification(), QString("Hit go to start the automated process"));
        QCOMPARE(window->findChild<QAction *>("actionQuit")->text(), QString("Quit"));
    }

    void startsDisconnectedAndPolls() {
        openWindow();
        QCOMPARE(window->windowTitle(), kTitle + "Disconnected");
        QCOMPARE(pixmapImage(child<QLabel>("indicator")), QImage(":/images/bottom_disconnected.png").convertToFormat(QImage::Format_ARGB32));
        QVERIFY(child<QLabel>("version")->text().isEmpty());
        QVERIFY(child<QWidget>("progressBar")->isHidden());
        // This must be read before the event loop runs: the timer starts at 300 ms and changes to
        // 250 ms once polling is under way.
        QCOMPARE(window->statusTimer()->interval(), 300);
        QTRY_COMPARE(window->statusTimer()->interval(), 250);
        QVERIFY(window->statusTimer()->isActive());
    }

    void plugAndUnplug() {
        openWindow();
        vr::Plug p;
        p.version = "4.9.8";
        // The receiver appears only after the window is open, so it has to be found by a poll. The
        // id names the same receiver for unplug() and replug() below.
        const int id = vr::plug(p);
        QTRY_COMPARE(window->windowTitle(), kTitle + "Connected");
        // In these tests 2 is the state of a connected receiver running its firmware, and 0 is
        // disconnected.
        QCOMPARE(window->getConnection(), 2);
        QCOMPARE(child<QLabel>("version")->text(), QString("Firmware v4.9.8"));
        QCOMPARE(pixmapImage(child<QLabel>("indicator")), QImage(":/images/bottom_connected.png").convertToFormat(QImage::Format_ARGB32));
        QCOMPARE(notification(), QString("Press go to start the automated process"));
        // The poll reads the state while connected.
        vr::clear_trace();
        // With the trace just cleared, only commands sent after the connection was made can
        // satisfy this.
        QTRY_VERIFY(commandCount("ir_state") > 0);
        saveScreenshot(window, "main_window_connected");

        vr::unplug(id);
        QTRY_COMPARE(window->windowTitle(), kTitle + "Disconnected");
        QCOMPARE(window->getConnection(), 0);
        QVERIFY(child<QLabel>("version")->text().isEmpty());
        QCOMPARE(pixmapImage(child<QLabel>("indicator")), QImage(":/images/bottom_disconnected.png").convertToFormat(QImage::Format_ARGB32));
        QVERIFY(driver->boxes().isEmpty());
        saveScreenshot(window, "main_window_disconnected");

        vr::replug(id);
        QTRY_COMPARE(window->windowTitle(), kTitle + "Connected");
    }

    void failedStateReadDisconnectsAndReconnects() {
        openWindow();
        vr::plug(vr::Plug{});
        QTRY_COMPARE(window->getConnection(), 2);
        // Every reply fails until the window has let the receiver go (the
        // device log polls too, so a single failure may miss the state read).
        vr::fault(vr::Fault::Status, 255, -1);
        QTRY_COMPARE(window->getConnection(), 0);
        // A count of 0 ends the fault, so the next polls can open the receiver again.
        vr::fault(vr::Fault::Status, 255, 0);
        QTRY_COMPARE(window->getConnection(), 2);
        QVERIFY(driver->boxes().isEmpty());
        // A handle left open by the failed connection would make this 2 after the reconnect.
        QVERIFY(vr::counters().hid_handles <= 1);
    }

    // Shown as a bootloader, then upgraded at once from the built-in image.
    void bootloaderAtFirstCheck() {
        vr::install_virtual_clock();
        vr::Plug p;
        p.persona = "hid-bl";
        p.version = "3.3.0";
        p.sku = "Vyrel 2.0 [pemby]";
        vr::plug(p);
        // openWindow() would show the window straight away; here the progress bar has to be
        // connected before that.
        window = new MainWindow;
        QSignalSpy titles(window, &QWidget::windowTitleChanged);
        QStringList during;
        // The bootloader title and version are replaced once the upgrade ends, so they are
        // recorded from inside it, when the bar is set to 0.
        connect(child<QProgressBar>("progressBar"), &QProgressBar::valueChanged, this, [&](int value) {
            if (value != 0)
                return;
            during << window->windowTitle() << child<QLabel>("version")->text();
            saveScreenshot(window, "main_window_bootloader");
        });
        window->show();
        QTRY_COMPARE(notification(), QString("Firmware successfully upgraded"));
        vr::uninstall_virtual_clock();
        // Exactly one pair of entries also means that the bar was set to 0 only once, so a single
        // upgrade ran.
        QCOMPARE(during, (QStringList{kTitle + "Connected [DFU]", "Bootldr v3.3.0"}));
        QCOMPARE(window->windowTitle(), kTitle + "Connected");
        QCOMPARE(window->getConnection(), 2);
    }

    // The firmware receiver uses up the first check. A bootloader that turns up later must neither
    // be upgraded nor shown as connected.
    void bootloaderAfterFirstCheckIsLeftAlone() {
        openWindow();
        const int firmware = vr::plug(vr::Plug{});
        QTRY_COMPARE(window->getConnection(), 2);
        vr::unplug(firmware);
        QTRY_COMPARE(window->getConnection(), 0);
        vr::Plug p;
        p.persona = "hid-bl";
        vr::plug(p);
        vr::clear_trace();
        // Opened again on every poll: never more than one handle.
        for (int i = 0; i < 12; ++i) {
            // Slightly longer than the 250 ms poll interval, so each round leaves time for about
            // one poll; twelve rounds take about 3.1 s.
            QTest::qWait(260);
            QVERIFY(vr::counters().hid_handles <= 1);
        }
        // About twelve polls fit in the wait; asking for four leaves room for a slow machine.
        QVERIFY(commandCount("getversion") >= 4);
        QCOMPARE(window->windowTitle(), kTitle + "Disconnected");
        QCOMPARE(window->getConnection(), 0);
    }

    void fitting_data() {
        QTest::addColumn<QString>("valign");
        QTest::addColumn<double>("top");
        // The test picture is 70 x 100 scene units; the view is 801 x 401:
        // R = 781 x 397, taller than wide relative to the picture, so the
        // height ratio scales and the visible height is the picture's.
        QTest::newRow("top") << "0" << -4.0;
        // Alignment only shares out spare height, and here there is none: 100 * 1 - 100 * 1 - 4 =
        // -4, the same as for valign 0.
        QTest::newRow("bottom") << "1" << -4.0;
    }
    void fitting() {
        QFETCH(QString, valign);
        QFETCH(double, top);
        writeTestPicture(userLayouts() + "/p.svg", {"k"});
        writeLayout(userLayouts() + "/l.xml", "R", "p.svg", valign);
        openWindow();
        // A user layout is known by the absolute path of its picture, an underscore and the name
        // from the XML.
        const QString name = QDir(userLayouts()).absoluteFilePath("p.svg") + "_R";
        QVERIFY(window->SetKeyboard(name));
        auto *view = child<QGraphicsView>("KeyboardView");
        // The height ratio is 3.97 and the width ratio 781 / 70, about 11.16. The smaller one is
        // used so that the whole picture fits.
        const double s = 397.0 / 100.0;
        QCOMPARE(view->transform().m11(), s);
        QCOMPARE(view->transform().m22(), s);
        QCOMPARE(view->sceneRect(), QRectF(0, top, 70, 100));
    }

    void wideLayoutScalesByWidth_data() {
        QTest::addColumn<QString>("valign");
        QTest::addColumn<double>("offset"); // scene top minus picture top
        QTest::newRow("valign 0") << "0" << -4.0;
        QTest::newRow("valign 1") << "1" << 1.0;
    }
    void wideLayoutScalesByWidth() {
        QFETCH(QString, valign);
        QFETCH(double, offset);
        QStringList ids;
        for (int i = 0; i < 40; ++i)
            ids << QString("k%1").arg(i);
        writeTestPicture(userLayouts() + "/wide.svg", ids);
        writeLayout(userLayouts() + "/l.xml", "W", "wide.svg", valign);
        openWindow();
        QVERIFY(window->SetKeyboard(QDir(userLayouts()).absoluteFilePath("wide.svg") + "_W"));
        auto *view = child<QGraphicsView>("KeyboardView");
        // Forty keys at 60 units each plus 10 make 2410. The scale is 781 / 2410, about 0.324,
        // well below the height ratio of 3.97, and the view then shows about 1225.06 units of
        // height.
        const double kw = 40 * 60 + 10, kh = 100;
        const double s = 781.0 / kw, h = 397.0 / s;
        QCOMPARE(view->transform().m11(), s);
        const double v = valign.toDouble();
        // For valign 0 the top is -4. For valign 1 it is 100 - 1225.06 - 4, about -1129.06, which
        // puts the bottom at 96.
        QCOMPARE(view->sceneRect().top(), kh * v - h * v - 4);
        QCOMPARE(view->sceneRect().height(), h);
        // With 0 the scene starts 4 above the top; with 1 it ends 4 above the bottom.
        if (v == 0)
            QCOMPARE(view->sceneRect().top(), offset);
        else
            QCOMPARE(view->sceneRect().bottom(), kh - 4);
    }

    // The layout names a picture that is never written. It can still be chosen, but its empty
    // bounds must not be used as a divisor when fitting.
    void emptyPictureIsNotFitted() {
        writeLayout(userLayouts() + "/l.xml", "E", "missing.svg");
        openWindow();
        QVERIFY(window->SetKeyboard(QDir(userLayouts()).absoluteFilePath("missing.svg") + "_E"));
        const QTransform t = child<QGraphicsView>("KeyboardView")->transform();
        QVERIFY(t.isIdentity());
        // Dividing the view's size by an empty picture would give an infinite or undefined height.
        QVERIFY(std::isfinite(child<QGraphicsView>("KeyboardView")->sceneRect().height()));
    }

    void userFoldersAreWalkedFilesFirst() {
        // Each layout finds its picture beside its own file, so every folder gets a copy.
        for (const char *folder : {"", "/a", "/a/c", "/z"})
            writeTestPicture(userLayouts() + folder + "/p.svg", {"k"});
        writeLayout(userLayouts() + "/a/x.xml", "X", "p.svg");
        writeLayout(userLayouts() + "/b.xml", "B", "p.svg");
        writeLayout(userLayouts() + "/a/c/y.xml", "Y", "p.svg");
        writeLayout(userLayouts() + "/z/w.xml", "W", "p.svg");
        // Loops through links are walked once.
        QVERIFY(QFile::link(userLayouts(), userLayouts() + "/a/loop"));
        openWindow();
        QStringList user;
        // The first 14 keyboards are built in: the 13 in the Controllers menu and the one kept out
        // of it. The user's layouts follow in load order, and the part after the last underscore
        // is the name from the XML.
        for (GraphicsKeyboard *kb : window->keyboards().mid(14))
            user << kb->getName().section('_', -1);
        // B lies in the root, so it comes before any subfolder; X in /a comes before Y in /a/c,
        // and /z is last.
        QCOMPARE(user, (QStringList{"B", "X", "Y", "W"}));
    }

    // Both files give the same picture and name, hence the same full name. Both stay in the list,
    // but looking up that name finds the one from 1.xml.
    void sameNameShowsTheFirstLoaded() {
        writeTestPicture(userLayouts() + "/p.svg", {"k"});
        writeLayout(userLayouts() + "/1.xml", "R", "p.svg");
        writeLayout(userLayouts() + "/2.xml", "R", "p.svg");
        openWindow();
        const QList<GraphicsKeyboard *> user = window->keyboards().mid(14);
        QCOMPARE(user.size(), 2);
        QCOMPARE(user[0]->getName(), user[1]->getName());
        QVERIFY(window->SetKeyboard(user[1]->getName()));
        QCOMPARE(window->currentKeyboard(), user[0]);
    }

    // Where the go button lies over a sequenced picture, as the layout
    // generator computes it when it checks its pictures, and no key there.
    void goButtonCoversNoKey_data() {
        QTest::addColumn<QString>("name");
        for (const char *name : {"Minimalist", "SHIELD", "SHIELD GEN2", "FireTV"})
            QTest::newRow(name) << name;
    }
    void goButtonCoversNoKey() {
        QFETCH(QString, name);
        openWindow();
        QVERIFY(window->SetKeyboard(name));
        QVERIFY(window->currentKeyboard()->isSequenced());
        auto *view = child<QGraphicsView>("KeyboardView");
        auto *go = child<QWidget>("go");
        QVERIFY(go->isVisible());
        QCOMPARE(QSizeF(view->size()), kControllerViewSize);
        // The button and the view share a parent, so subtracting the view's position gives view
        // coordinates: (710, 420) - (0, 90) = (710, 330), size 81 x 61.
        const QRectF goInView = go->geometry().translated(-view->pos());
        QCOMPARE(goInView, kGoButtonInView);

        const QRectF underGo = view->mapToScene(goInView.toAlignedRect()).boundingRect();
        const PicturePlacement placement = placePicture(window->currentKeyboard()->boundingRect(),
                                                        window->currentKeyboard()->getVerticalAlign(),
                                                        kControllerViewSize);
        // The same area worked out from the shared placement functions, without asking the view.
        const QRectF computed = sceneUnder(placement, kControllerViewSize, kGoButtonInView);
        // The view places whole pixels: the two agree within the two
        // pixels the generator leaves for that.
        const double room = 2 / placement.scale;
        // Containment is checked both ways, so no edge may differ by more than the allowed room in
        // either direction.
        QVERIFY(computed.adjusted(-room, -room, room, room).contains(underGo));
        QVERIFY(underGo.adjusted(-room, -room, room, room).contains(computed));
        for (GraphicsKey *key : window->currentKeyboard()->getKeys())
            QVERIFY2(!key->sceneBoundingRect().intersects(underGo), qPrintable(key->getName()));
        saveScreenshot(window, "go_over_" + name.replace(' ', '_'));
    }

    void keyPressOnTheViewLightsTheKey() {
        openWindow();
        controllerAction("Full Keyboard")->trigger();
        QTest::keyClick(child<QWidget>("KeyboardView"), Qt::Key_A, Qt::ControlModifier);
        // 4 is the state while the pressed key is shown lit; it returns to 0 by itself, which is
        // awaited below.
        QCOMPARE(window->getOperation(), 4);
        // The modifier is lit along with the key and comes first in the list.
        QCOMPARE(litKeys(window->currentKeyboard()), (QStringList{"lcontrol", "a"}));
        QTRY_COMPARE(window->getOperation(), 0);
        QVERIFY(litKeys(window->currentKeyboard()).isEmpty());
        // A key with no picture key changes nothing.
        QTest::keyClick(child<QWidget>("KeyboardView"), Qt::Key_F20);
        QCOMPARE(window->getOperation(), 0);
    }

    void updateCheckOnLinuxShowsABox() {
        openWindow();
        window->findChild<QAction *>("actionCheck_For_Upgrades")->trigger();
        // trigger() runs its handler before returning, so the box is counted without waiting.
        QCOMPARE(driver->boxes().size(), 1);
        const SeenBox box = driver->boxes().first();
        QCOMPARE(box.text, QString("Linux unsupported at the moment. Use distro package manager"));
        QCOMPARE(box.buttons, QStringList{"OK"});
        QVERIFY(box.hasIconPixmap);
    }

    void closingPutsTheReceiverBackAndClosesIt() {
        openWindow();
        vr::plug(vr::Plug{});
        QTRY_COMPARE(window->getConnection(), 2);
        // Drops the commands sent while connecting, so that the exact list below holds only those
        // of closing.
        vr::clear_trace();
        window->findChild<QAction *>("actionQuit")->trigger();
        QVERIFY(!window->isVisible());
        QVERIFY(!window->statusTimer()->isActive());
        // Order matters here: the state is cleared before the USB interface is set back, and no
        // poll may slip in between.
        QCOMPARE(vr::commands(), (std::vector<std::string>{"clearstate", "usb_if"}));
        QCOMPARE(vr::counters().hid_handles, 0);
    }

    void closingWithoutReceiver() {
        openWindow();
        QVERIFY(window->close());
        QCOMPARE(vr::counters().hid_handles, 0);
    }

    void shutdownRequestClosesFromAnotherThread() {
        openWindow();
        QCOMPARE(can_shutdown(), 1);
        // join() blocks the GUI thread, so the request has to return without waiting for the
        // window. The closing itself happens later, when QTRY_VERIFY runs the event loop.
        std::thread updater(shutdown_request);
        updater.join();
        QTRY_VERIFY(!window->isVisible());
        QVERIFY(!window->statusTimer()->isActive());
    }
};

// The .moc include after this is needed because the Q_OBJECT class is declared in a .cpp file.
VYREL_GUI_TEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
