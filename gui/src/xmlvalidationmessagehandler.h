// Shows every message of the layout schema validator in a message box.
#pragma once

#include <QAbstractMessageHandler>

class XmlValidationMessageHandler : public QAbstractMessageHandler {
  public:
    explicit XmlValidationMessageHandler(QObject *parent = nullptr);

  protected:
    void handleMessage(QtMsgType type, const QString &description, const QUrl &identifier,
                       const QSourceLocation &sourceLocation) override;
};
