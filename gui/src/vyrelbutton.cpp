/*
 * Swaps a label's picture as the pointer enters and leaves, and reports presses.
 */
#include "vyrelbutton.h"

vyrelButton::vyrelButton(QWidget *parent) : QLabel(parent) {}

// The caller chooses the first picture, as no enter event follows when the pointer is already over
// the label.
void vyrelButton::setPixmaps(const QString &hover, const QString &normal, bool showHover) {
    hover_pixmap = QPixmap(hover);
    normal_pixmap = QPixmap(normal);
    setPixmap(showHover ? hover_pixmap : normal_pixmap);
}

void vyrelButton::mousePressEvent(QMouseEvent *) {
    emit clicked();
}

void vyrelButton::enterEvent(QEvent *) {
    setPixmap(hover_pixmap);
}

void vyrelButton::leaveEvent(QEvent *) {
    setPixmap(normal_pixmap);
}
