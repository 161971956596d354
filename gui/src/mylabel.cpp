/*
 * Turns mouse events into signals without arguments; none is passed on to QLabel.
 */
#include "mylabel.h"

myLabel::myLabel(QWidget *parent) : QLabel(parent) {}

void myLabel::mousePressEvent(QMouseEvent *) {
    emit clicked();
}

void myLabel::mouseReleaseEvent(QMouseEvent *) {
    emit released();
}

void myLabel::mouseMoveEvent(QMouseEvent *) {
    emit moved();
}
