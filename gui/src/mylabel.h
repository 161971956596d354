// A clickable label: clicked() on a press, released() on a release and
// moved() on a mouse move; pressed() is declared for connections and never
// emitted.
#pragma once

#include <QLabel>

class myLabel : public QLabel {
    Q_OBJECT
  public:
    explicit myLabel(QWidget *parent = nullptr);

  signals:
    void clicked();
    void released();
    void pressed();
    void moved();

  protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
};
