// Base of the Qt Test classes that drive the main window.
#pragma once

#include <QObject>

#include "mainwindow.h"
#include "qtest/gui_test.h"
#include "virtual_receiver.h"

// Each test starts and ends on an empty bus, with a driver answering modal
// boxes; the window a test opens is closed and deleted after it.
class MainWindowTest : public QObject {
    Q_OBJECT
  protected:
    MainWindow *window = nullptr;
    ModalDriver *driver = nullptr;

    // Opens the window and waits until it has connected a receiver.
    void openWindowConnected();

    // Protected, so they are no test functions of their own; Qt Test still
    // calls them around every test, and a subclass may extend them.
  protected slots:
    void init();
    void cleanup();
};

// The same, on the virtual clock: a reply wait costs no real time.
class VirtualClockWindowTest : public MainWindowTest {
    Q_OBJECT
  protected slots:
    void init();
    void cleanup();
};

// How many requests of that name were written since the trace was cleared.
int commandCount(const char *name);
// Clicks the key of that name on the "Full Keyboard" layout, chosen first.
void clickFullKeyboardKey(MainWindow *window, const QString &name);
// A receiver of that persona and version, SKU "[pemby]" unless named, whose
// bootloader is 3.3.
vr::Plug receiverPlug(const char *persona, const char *version, const char *sku = "Vyrel 2.0 [pemby]");
