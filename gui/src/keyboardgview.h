// The view of the controller picture: the wheel and the scrolling keys do
// not move the picture.
#pragma once

#include <QGraphicsView>

class KeyboardGView : public QGraphicsView {
    Q_OBJECT
  public:
    explicit KeyboardGView(QWidget *parent = nullptr);

  protected:
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
