#include "scrolled_text.h"

#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// A box without a parent opens on the screen under the mouse.
QRect availableRoom() {
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen->availableGeometry();
}

} // namespace

void scrollInformativeText(QMessageBox &box) {
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!label || !grid)
        return;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
    grid->removeWidget(label);

    // Lines stay whole; the area scrolls instead, beyond half the screen's
    // height or two thirds of its width (the picture needs the rest).
    label->setWordWrap(false);
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(label);

    const QRect room = availableRoom();
    const QSize text = label->sizeHint();
    const QSize shown = text.boundedTo(QSize(room.width() * 2 / 3, room.height() / 2));
    const int barWidth = shown.height() < text.height() ? area->verticalScrollBar()->sizeHint().width() : 0;
    const int barHeight = shown.width() < text.width() ? area->horizontalScrollBar()->sizeHint().height() : 0;
    area->setFixedSize(shown + QSize(barWidth, barHeight));
    grid->addWidget(area, row, column, rows, columns);
}
