// Ending operations and the animation timer.
#include <QTimer>

#include "graphicskeyboard.h"
#include "logging.h"
#include "mainwindow.h"
#include "ui_mainwindow.h"
#include "vyrel_driver.h"

void MainWindow::resetButtons() {
    ui->go->setPixmaps(QStringLiteral(":/images/Buttons/goButtonGreen.png"),
                       QStringLiteral(":/images/Buttons/goButtonGray.png"), false);
    ui->erase->setPixmaps(QStringLiteral(":/images/Buttons/eraseButtonGreen.png"),
                          QStringLiteral(":/images/Buttons/eraseButtonGray.png"), false);
}

void MainWindow::stopCurrentOperation() {
    LOG_V("stopping current operation\n");
    if (current_keyboard) {
        current_keyboard->clearSelected();
        current_keyboard->clearModifiers();
    }
    if (operation != 0 && connection == 2)
        vy_set_normal();
    resetButtons();
    operation = 0;
    LOG_V("got to the end\n");
}

void MainWindow::timerTop() {
    LOG_V("timer top\n");
    switch (operation) {
    case 0: anim_timer->stop(); break;
    case 4:
        if (current_keyboard)
            current_keyboard->clearSelected();
        operation = 0;
        break;
    default:
        if (current_keyboard)
            current_keyboard->doAnimation();
        break;
    }
}
