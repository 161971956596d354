// Answers Qt's own file dialogs for real: each time one is open it records
// its caption and chosen file, then accepts the next queued path (or
// cancels when the queued answer is empty).
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

struct SeenFileDialog {
    QString caption;
    QString file;      // the file the dialog offered when it opened
    QStringList filters;
};

class FileDialogDriver : public QObject {
    Q_OBJECT
  public:
    explicit FileDialogDriver(QObject *parent = nullptr);
    // Path to choose, or an empty text to cancel.
    void answer(const QString &path);
    const QList<SeenFileDialog> &dialogs() const { return seen; }

  signals:
    // A dialog was just answered; the program goes on with its choice.
    void answered();

  private slots:
    void poll();

  private:
    QStringList answers;
    QList<SeenFileDialog> seen;
};
