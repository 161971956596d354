#include "qtest/main_window_test.h"

#include "virtual_receiver.h"

void MainWindowTest::init()
{
    vr::reset_all();
    driver = new ModalDriver(this);
}

void MainWindowTest::cleanup()
{
    closeAndDelete(window);
    delete driver;
    driver = nullptr;
    vr::reset_all();
}
