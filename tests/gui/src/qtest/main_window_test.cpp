/*
 * Set-up and clean-up for tests of the main window, with helpers to press keys and count commands.
 * The virtual bus is emptied before and after a test, and the virtual clock is laid around the
 * base steps.
 */
#include "qtest/main_window_test.h"

#include <QAction>
#include <QGraphicsView>
#include <QMenu>

#include <algorithm>

#include "graphicskey.h"
#include "graphicskeyboard.h"
#include "virtual_receiver.h"

void MainWindowTest::init()
{
    vr::reset_all();
    driver = new ModalDriver(this);
}

void MainWindowTest::openWindowConnected()
{
    window = new MainWindow;
    window->show();
    QTRY_COMPARE(window->getConnection(), 2);
}

void MainWindowTest::cleanup()
{
    // The window goes first, while the driver can still answer a box that closing it opens.
    closeAndDelete(window);
    delete driver;
    driver = nullptr;
    vr::reset_all();
}

void VirtualClockWindowTest::init()
{
    MainWindowTest::init();
    vr::install_virtual_clock();
}

void VirtualClockWindowTest::cleanup()
{
    // The base clean-up runs before the clock is removed, so the window is also torn down on
    // virtual time.
    MainWindowTest::cleanup();
    vr::uninstall_virtual_clock();
}

int commandCount(const char *name)
{
    const std::vector<std::string> sent = vr::commands();
    return int(std::count(sent.begin(), sent.end(), name));
}

void clickFullKeyboardKey(MainWindow *window, const QString &name)
{
    for (QAction *a : namedChild<QMenu>(window, "menuController")->actions())
        if (a->text() == "Full Keyboard")
            a->trigger();
    auto *view = namedChild<QGraphicsView>(window, "KeyboardView");
    // Mapping from scene to viewport keeps the click on the key at any scale or scroll position.
    for (GraphicsKey *k : window->currentKeyboard()->getKeys())
        if (k->getName() == name)
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(k->sceneBoundingRect().center()));
}

vr::Plug receiverPlug(const char *persona, const char *version, const char *sku)
{
    vr::Plug p;
    p.persona = persona;
    p.version = version;
    p.sku = sku;
    p.boot_version = "3.3.0";
    return p;
}
