// Worker thread for firmware 1.x: waits on the receiver's interrupt
// endpoint for the result of a record or erase request and reports it
// through one signal.
#pragma once

#include <QThread>

class vyrel_interrupt : public QThread {
    Q_OBJECT

  public:
    explicit vyrel_interrupt(QObject *parent = nullptr);

  signals:
    void record_success();
    void record_failed_no_space();
    void record_failed_exists();
    void erase_failed_nobutton();
    void transfer_failed();

  protected:
    void run() override;
};
