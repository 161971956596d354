// Asks for a file name with a modal file dialog, shown under the rule of
// the window's nested turns (window_tick.h).
#pragma once

#include <QString>

class QWidget;

enum class FilePurpose { Open, Save };

// The chosen path; empty when cancelled. `start` is the folder and the
// name filled in.
QString askFileName(QWidget *parent, FilePurpose purpose, const QString &caption, const QString &start,
                    const QString &filter);
