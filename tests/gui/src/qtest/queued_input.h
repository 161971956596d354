// Input as the window system gives it: queued, and delivered only when the
// event loop next takes user input, so input given while the program
// blocks is delivered the way a user's would be.
#pragma once

#include <QPoint>
#include <QString>

class QWidget;

// A left click at `pos` of `widget` (its centre when pos is null).
void queueClick(QWidget *widget, QPoint pos = QPoint());
// A left click at a point of the screen, given to the window of `window`.
void queueClickAt(QWidget *window, QPoint global);
// A key pressed and released on the window of `widget`.
void queueKey(QWidget *widget, int key, const QString &text);
