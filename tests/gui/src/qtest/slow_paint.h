// Paints of the widgets of one object name take longer, as on a loaded
// machine or in a sanitizer build, for as long as the object lives.
#pragma once

#include <QObject>
#include <QString>

class SlowPaint : public QObject {
  public:
    SlowPaint(const QString &objectName, int extraMs);
    ~SlowPaint() override;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QString name;
    int extra;
};
