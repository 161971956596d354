// Teaching the receiver: recording one key, erasing, the automated
// sequence, their results, and ending them.
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include "busy_scope.h"
#include "graphicskey.h"
#include "graphicskeyboard.h"
#include "logging.h"
#include "mainwindow.h"
#include "second_try.h"
#include "wait_tick.h"
#include "ui_mainwindow.h"
#include "vyrel_driver.h"
#include "vyrel_interrupt.h"

namespace {

// What the line says while the receiver may still take the next press.
QString modeNotEnded(int mode) {
    // mode follows the receiver's numbering, 1 recording and 2 erasing. It differs from operation,
    // where erasing is 3.
    return mode == 2 ? QStringLiteral("Could not stop vyrel erasing: a button pressed now may be erased")
                     : QStringLiteral("Could not stop vyrel recording: a button pressed now may be stored");
}

const char *const kLongPressText =
    "Error: this key doesn't exist yet\n\nExplanation: When in long press mode, you are recording the second key "
    "in the sequence.\n\nYou must first record the first key (short press key), in regular record mode.\n\nGo to "
    "File->Advanced, and set the record mode to Normal\n";

} // namespace

void MainWindow::resetButtons() {
    ui->go->setPixmaps(QStringLiteral(":/images/Buttons/goButtonGreen.png"),
                       QStringLiteral(":/images/Buttons/goButtonGray.png"), false);
    ui->erase->setPixmaps(QStringLiteral(":/images/Buttons/eraseButtonGreen.png"),
                          QStringLiteral(":/images/Buttons/eraseButtonGray.png"), false);
}

void MainWindow::showStopOnGo(bool hover) {
    ui->go->setPixmaps(QStringLiteral(":/images/Buttons/stopButtonGreen.png"),
                       QStringLiteral(":/images/Buttons/stopButtonGray.png"), hover);
}

void MainWindow::show_message(const QString &text) {
    QMessageBox box(this);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.setIconPixmap(QPixmap(QStringLiteral(":/images/exclamation.png")));
    WaitTick::exec(box);
}

// Common way back to idle after success, failure or cancelling. Operations 1 and 2 end receiver
// mode 1, operation 3 ends mode 2; without connection 2 nothing is sent and just the window is
// reset. anim_timer is left alone here: timerTop stops it on its next tick, finding operation 0.
void MainWindow::stopCurrentOperation() {
    LOG_V("stopping current operation\n");
    if (current_keyboard) {
        current_keyboard->clearSelected();
        current_keyboard->clearModifiers();
    }
    if (operation >= 1 && operation <= 3 && connection == 2)
        endReceiverMode(operation == 3 ? 2 : 1);
    else if (operation != 0 && connection == 2 && vy_set_normal() < 0)
        vy_close_device();
    resetButtons();
    operation = 0;
    LOG_V("got to the end\n");
}

// operation decides what a click means: 0 starts a single recording, 1 is one under way, 2 the go
// sequence, 3 erasing. In the sequence, autoclicked separates its own clicks, which record the
// next key, from a click by the user, which stops it.
void MainWindow::keyboard_clicked(GraphicsKey *key, QList<GraphicsKey *> modifiers, bool autoclicked) {
    LOG_V("starting process for key\n");
    switch (operation) {
    case 0:
        if (connection == 2) {
            // Set before recordKey, whose error paths bring operation back to 0; set afterwards,
            // it would stay 1 with nothing running.
            operation = 1;
            showStopOnGo(false);
            recordKey(key, modifiers);
        } else {
            // Nothing starts, so nothing stays selected.
            current_keyboard->clearSelected();
            setNotification(QStringLiteral("Please connect vyrel"));
        }
        break;
    // Said before the stop, so that a stop that fails says so after.
    case 1:
        setNotification(QStringLiteral("Recording stopped"));
        stopCurrentOperation();
        break;
    case 2:
        if (!autoclicked) {
            setNotification(QStringLiteral("Recording stopped"));
            stopCurrentOperation();
        } else if (connection == 2) {
            recordKey(key, modifiers);
        } else {
            setNotification(QStringLiteral("Please connect vyrel"));
        }
        break;
    case 3:
        if (connection == 2) {
            setNotification(QStringLiteral("Erasing cancelled"));
            stopCurrentOperation();
        } else {
            current_keyboard->clearSelected();
            setNotification(QStringLiteral("Please connect vyrel"));
        }
        break;
    default:
        break;
    }
}

void MainWindow::recordKey(GraphicsKey *key, const QList<GraphicsKey *> &modifiers) {
    LOG_V("record key\n");
    // Kept for Redo in record_failed_exists, which sends the same key and modifiers again.
    current_key = key;
    current_modifiers = modifiers;
    QString label;
    int mask = 0;
    for (GraphicsKey *modifier : modifiers) {
        label += modifier->getName() + QStringLiteral("+");
        // Modifier bits are merged with OR: 1 and 4 give 5, and the same bit twice counts once.
        // The key's own bits are added below.
        mask |= modifier->getModifier();
    }
    const int modifierByte = key->getModifier() | mask;
    // This key needs checks before the request. Version 3.8 is turned down and 3.9 goes on to the
    // SKU, which must be readable and equal to vyrel-te. Each refusal goes through
    // stopCurrentOperation, since operation is already set by then.
    if (modifierByte == 0 && key->getUsbKey() == 254) {
        if (vy_major_version() == 3 && vy_minor_version() <= 8) {
            setNotification(QStringLiteral("Error: firmware update required, need >= v3.9.0"));
            stopCurrentOperation();
            return;
        }
        const std::optional<QString> &sku = receiverSku();
        if (!sku) {
            setNotification(kHeaderUnreadable);
            stopCurrentOperation();
            return;
        }
        if (*sku != QLatin1String("vyrel-te")) {
            setNotification(QStringLiteral("Error: feature only supported on vyrel tesmar edition"));
            stopCurrentOperation();
            return;
        }
    }
    setNotification(QStringLiteral("Press the button to be paired with '") + label + key->getName() +
                    QStringLiteral("'"));
    // A refused request would leave the prompt blinking for ever.
    if (vy_set_record_api(record_mode, modifierByte, key->getUsbKey(), DONT_WAIT) < 0) {
        requestRefused();
        return;
    }
    if (vy_major_version() == 1) {
        LOG_D("version 1.0\n");
        startInterruptWait();
    }
    // Started once the request is accepted; the ticks, 400 ms apart, reach timerTop, which runs
    // doAnimation while a recording is on.
    anim_timer->start(400);
}

void MainWindow::on_go_clicked() {
    LOG_V("stop button clicked\n");
    switch (operation) {
    case 1:
    case 2:
        setNotification(QStringLiteral("Recording stopped, hit go to start again"));
        stopCurrentOperation();
        break;
    case 3:
        setNotification(QStringLiteral("Erasing cancelled"));
        stopCurrentOperation();
        break;
    case 0:
        if (connection == 2 && current_keyboard) {
            // Set before the call because a click signalled from inside it reaches
            // keyboard_clicked, where 0 would start a single recording. A false result means no
            // key was clicked, and operation goes back to idle.
            operation = 2;
            if (current_keyboard->clickNextKeyInSequence())
                showStopOnGo(true);
            else
                operation = 0;
        } else {
            setNotification(QStringLiteral("Please connect vyrel"));
        }
        break;
    default:
        break;
    }
}

void MainWindow::on_erase_clicked() {
    if (operation == 0) {
        if (connection != 2) {
            setNotification(QStringLiteral("Please connect vyrel"));
            return;
        }
        setNotification(QStringLiteral("Click the button on your remote to be erased"));
        // Has to precede vy_set_delete: if that fails, requestRefused reads operation to learn
        // that erasing is the mode to end. A click on erase during operation 1 or 2 does nothing.
        operation = 3;
        ui->erase->setPixmaps(QStringLiteral(":/images/Buttons/stopButtonGreen.png"),
                              QStringLiteral(":/images/Buttons/stopButtonGray.png"), true);
        if (vy_major_version() == 1) {
            LOG_I("version 1.0\n");
            startInterruptWait();
        }
        if (vy_set_delete(DONT_WAIT) < 0)
            requestRefused();
    } else if (operation == 3) {
        setNotification(QStringLiteral("Erasing cancelled"));
        stopCurrentOperation();
    }
}

void MainWindow::requestRefused() {
    LOG_E("request refused\n");
    // Read first, since endInterruptWait and transfer_failed can both bring operation back to 0.
    const int mode = operation == 3 ? 2 : 1;
    // It may have taken the request all the same.
    const bool ended = endReceiverMode(mode);
    endInterruptWait();
    // Closed, so the poll opens it again and shows what it holds.
    vy_close_device();
    transfer_failed();
    // Still in its mode: the line says so, not only "Transfer error".
    if (!ended)
        holdNotification(modeNotEnded(mode));
}

// On failure it returns false with the receiver closed, the warning held on the line and
// mode_unended set, which lets endStrayMode report the recovery later. Callers must not expect an
// open receiver after false.
bool MainWindow::endReceiverMode(int mode) {
    if (askTwice(vy_set_normal) >= 0)
        return true;
    LOG_E("could not put the receiver back to normal operation\n");
    mode_unended = true;
    holdNotification(modeNotEnded(mode));
    // The poll opens it again, reads its state and ends the mode then.
    vy_close_device();
    return false;
}

// Expects state 1 for recording or 2 for erasing; anything but 1 is taken as erasing. State 1
// during operation 2 is awaited and left alone; state 1 during operation 3, or state 2 while idle,
// is ended.
void MainWindow::endStrayMode(int state) {
    const bool awaited = state == 1 ? operation == 1 || operation == 2 : operation == 3;
    if (awaited)
        return;
    LOG_E("receiver in state %d while no operation waits for it\n", state);
    // Said only here, where the mode a failed stop left is found and ended:
    // the line keeps any outcome said since.
    if (endReceiverMode(state) && mode_unended) {
        mode_unended = false;
        setNotification(QStringLiteral("vyrel is back to normal operation"));
    }
}

// The state is cleared before slot runs, because a handler may wait in a message box or, on Redo,
// send a new request whose state must not be wiped afterwards.
void MainWindow::settleResult(void (MainWindow::*slot)()) {
    if (askTwice(vy_clear_state) < 0) {
        LOG_E("could not clear the result state\n");
        receiverLost();
        return;
    }
    // A result no operation waits for is only cleared.
    if (operation >= 1 && operation <= 3)
        (this->*slot)();
}

// Hands delivery of the result from the poll to the interrupt thread. interrupt_wait records this,
// and resultArrived reads it to start status_timer again.
void MainWindow::startInterruptWait() {
    // A wait already running delivers the result of this request too.
    if (interrupt)
        interrupt->start();
    interrupt_wait = true;
    status_timer->stop();
}

void MainWindow::endInterruptWait() {
    if (!interrupt || !interrupt->isRunning())
        return;
    // Closing the receiver ends the wait; its result belongs to nobody.
    const QSignalBlocker quiet(interrupt);
    // The order matters: signals are blocked before the close, so the ended wait reports nothing,
    // and the close precedes wait(), which would otherwise block until the thread finished by
    // itself.
    vy_close_device();
    interrupt->wait();
    interrupt_wait = false;
    stopCurrentOperation();
}

// The result handlers call this before anything that can block, such as a message box, so after an
// interrupt wait polling is back on while the user decides.
void MainWindow::resultArrived(const char *slot, const char *firmware1Line) {
    // After a wait the poll starts again even when the receiver is gone and
    // its version can no longer be read.
    if (interrupt_wait || vy_major_version() == 1) {
        interrupt_wait = false;
        LOG_AS(3, "[I]", slot, "%s", firmware1Line);
        status_timer->start();
    }
}

void MainWindow::recordSuccess() {
    LOG_V("sucessfully recorded key\n");
    resultArrived(__func__, "version 1.0 firmware, starting thread\n");
    anim_timer->stop();
    switch (operation) {
    case 2:
        // operation stays 2, so the sequence goes on: after 800 ms delayTimerTop clicks the next
        // key. Skip in record_failed_exists comes this way too, although nothing new was stored
        // for that key.
        delay_timer->start(800);
        setNotification(QStringLiteral("Recorded successfully"));
        break;
    case 3:
        stopCurrentOperation();
        setNotification(QStringLiteral("Erased button"));
        break;
    case 1:
        stopCurrentOperation();
        setNotification(QStringLiteral("Recorded successfully"));
        break;
    default:
        LOG_E("unknown status: %d\n", operation);
        break;
    }
}

void MainWindow::record_failed_no_space() {
    LOG_V("no space left on device\n");
    resultArrived(__func__, "version 1.0\n");
    setNotification(QStringLiteral("No more space for new buttons"));
    stopCurrentOperation();
}

void MainWindow::transfer_failed() {
    LOG_V("transfer failed\n");
    resultArrived(__func__, "version 1.0\n");
    setNotification(QStringLiteral("Transfer error"));
    // Makes stopCurrentOperation below leave the receiver alone, since it sends commands for
    // connection 2 alone. With operation 0, a timerTop tick during the pause stops the animation.
    connection = -255;
    operation = 0;
    {
        // Clicks given during the pause are not acted on after it.
        const BusyScope scope = markBusy();
        time_wait_ms(300);
    }
    stopCurrentOperation();
}

void MainWindow::record_failed_exists() {
    LOG_V("failed, key exists\n");
    resultArrived(__func__, "version 1.0\n");
    QMessageBox box(this);
    box.setText(QStringLiteral("Button already exists."));
    box.setIconPixmap(QPixmap(QStringLiteral(":/images/exclamation.png")));
    QPushButton *startOver = nullptr, *skip = nullptr, *cancel = nullptr;
    // In the sequence the user may skip the key or start over; outside it Cancel is offered
    // instead. Redo is there in both cases and is the default.
    if (operation == 2) {
        startOver = box.addButton(tr("Start over"), QMessageBox::ActionRole);
        skip = box.addButton(tr("Skip"), QMessageBox::ActionRole);
    } else {
        cancel = box.addButton(tr("Cancel"), QMessageBox::ActionRole);
    }
    QPushButton *redo = box.addButton(tr("Redo"), QMessageBox::ActionRole);
    box.setDefaultButton(redo);
    const ReceiverIdentity asked = opened;
    WaitTick::exec(box);
    if (!stillAsked(asked))
        return;

    QAbstractButton *answer = box.clickedButton();
    if (answer == redo) {
        // operation is untouched, so a key redone within the sequence still leads on to the next
        // one.
        recordKey(current_key, current_modifiers);
    } else if (answer == skip) {
        recordSuccess();
    } else if (answer == startOver) {
        // Ends the recording before the memory is cleared; with operation back at 0, the sequence
        // does not go on afterwards.
        stopCurrentOperation();
        setNotification(QStringLiteral("Canceled"));
        setNotification(QStringLiteral("Clearing vyrel memory, please wait..."));
        setNotification(clearConfiguration() < 0 ? QStringLiteral("Clear failed") : QStringLiteral("Clear finished"));
    } else if (answer == cancel) {
        setNotification(QStringLiteral("Canceled"));
        stopCurrentOperation();
    }
}

// The same result means different things by operation: when erasing, the button was already gone;
// in a single recording, the long press text is shown, and the recording ends once it is
// dismissed.
void MainWindow::erase_failed_nobutton() {
    LOG_V("erase failed\n");
    resultArrived(__func__, "version 1.0\n");
    switch (operation) {
    case 3:
        setNotification(QStringLiteral("Button already erased"));
        stopCurrentOperation();
        break;
    case 1:
        show_message(QString::fromLatin1(kLongPressText));
        setNotification(QStringLiteral("Error Recording button"));
        stopCurrentOperation();
        break;
    case 2:
        stopCurrentOperation();
        setNotification(QStringLiteral("What in the hell"));
        break;
    default:
        break;
    }
}

void MainWindow::delayTimerTop() {
    // Stopping the timer in its own tick makes it fire once per start. If the user ended the
    // sequence meanwhile, operation is no longer 2 and no key is clicked; false from
    // clickNextKeyInSequence means the sequence is finished.
    delay_timer->stop();
    if (operation == 2 && current_keyboard && !current_keyboard->clickNextKeyInSequence()) {
        setNotification(QStringLiteral("Congratulations, you're all done!"));
        stopCurrentOperation();
    }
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

// Nothing is sent to the receiver here: recordKey passes record_mode with its next request, so one
// already sent keeps its mode. As in SetKeyboard, go is shown for a sequenced layout in mode 0.
void MainWindow::set_record_mode(int mode) {
    const bool sequenced = current_keyboard && current_keyboard->isSequenced();
    switch (mode) {
    case 0:
        record_mode = 0;
        ui->go->setVisible(sequenced);
        LOG_D("record set to normal mode\n");
        break;
    case 1:
        record_mode = 1;
        ui->go->hide();
        LOG_D("record set to macro mode\n");
        break;
    case 2:
        record_mode = 2;
        ui->go->hide();
        LOG_D("record set to long press\n");
        break;
    default:
        record_mode = 0;
        LOG_E("invalid mode, setting to normal mode\n");
        break;
    }
}
