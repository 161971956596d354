/*
 * Runs one modal file dialog, set up for saving or for picking an existing file, and returns its
 * first selected path.
 */
#include "file_prompt.h"

#include <QFileDialog>

#include "window_tick.h"

QString askFileName(QWidget *parent, FilePurpose purpose, const QString &caption, const QString &start,
                    const QString &filter) {
    QFileDialog dialog(parent, caption, start, filter);
    if (purpose == FilePurpose::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (WaitTick::exec(dialog) != QDialog::Accepted)
        return QString();
    // An empty selection gives an empty string, the same as cancelling.
    return dialog.selectedFiles().value(0);
}
