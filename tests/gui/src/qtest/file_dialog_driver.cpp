/*
 * A 20 ms timer looks for an active modal file dialog, records what it offers, and answers it from
 * a first-in, first-out queue of paths. The timer keeps firing inside the dialog's own event loop,
 * so a test queues its answers before the step that opens the dialog.
 */
#include "file_dialog_driver.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>

FileDialogDriver::FileDialogDriver(QObject *parent) : QObject(parent) {
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &FileDialogDriver::poll);
    timer->start(20);
}

void FileDialogDriver::answer(const QString &path) {
    answers.append(path);
}

void FileDialogDriver::poll() {
    auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible())
        return;
    const QStringList selected = dialog->selectedFiles();
    seen.append({dialog->windowTitle(), selected.isEmpty() ? QString() : selected.first(), dialog->nameFilters()});
    // An empty queue gives the same empty path as a queued cancel, so an unexpected dialog is
    // closed.
    const QString path = answers.isEmpty() ? QString() : answers.takeFirst();
    if (path.isEmpty()) {
        dialog->reject();
        emit answered();
        return;
    }
    // Typed into the name field, as a user would: selectFile() leaves the
    // field alone while it has the focus.
    const QFileInfo chosen(path);
    dialog->setDirectory(chosen.absolutePath());
    if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->setText(chosen.fileName());
    else
        dialog->selectFile(chosen.fileName());
    // accept() is protected in QFileDialog but public and virtual in QDialog, so the cast still
    // reaches the override.
    static_cast<QDialog *>(dialog)->accept();
    emit answered();
}
