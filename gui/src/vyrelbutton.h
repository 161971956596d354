// A label used as an image button: a normal and a hover picture, and a
// clicked() signal on any mouse press.
#pragma once

#include <QLabel>
#include <QPixmap>

class vyrelButton : public QLabel {
    Q_OBJECT
  public:
    explicit vyrelButton(QWidget *parent = nullptr);
    void setPixmaps(const QString &hover, const QString &normal, bool showHover);

  signals:
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

  private:
    QPixmap hover_pixmap;
    QPixmap normal_pixmap;
};
