// One controller: the picture's background and one GraphicsKey per key,
// the selected key, the held modifier keys and the keys lit for a key
// pressed on the computer's keyboard.
#pragma once

#include <QGraphicsItem>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class GraphicsKey;
class QSvgRenderer;

class GraphicsKeyboard : public QObject, public QGraphicsItem {
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

  public:
    GraphicsKeyboard(const QString &imagePath, const QString &name, const QString &menu, bool sequenced,
                     double valign, QGraphicsItem *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    QRectF boundingRect() const override;

    void addKey(const QString &name, const QString &tooltip, const QString &highlight, const QString &dark,
                bool isModifier, int usbKey, int modifier, int sequence);
    void doclicked(GraphicsKey *key);
    bool clickNextKeyInSequence();
    void doAnimation();
    void clearSelected();
    void clearModifiers();
    // Lights the keys of a key pressed on the computer's keyboard; false
    // when the picture has no key for it.
    bool highlightKey(int qtKey, Qt::KeyboardModifiers modifiers);

    QString getName() const { return name; }
    QString getMenu() const { return menu; }
    bool isSequenced() const { return sequenced; }
    double getVerticalAlign() const { return valign; }
    const QList<GraphicsKey *> &getKeys() const { return keys; }
    GraphicsKey *getSelected() const { return selected; }
    const QList<GraphicsKey *> &getModifiers() const { return modifiers; }

  signals:
    void clicked(GraphicsKey *gk, QList<GraphicsKey *> modifiers, bool autoclicked);

  private:
    void select(GraphicsKey *key);
    void clearKeyPressHighlights();

    QList<GraphicsKey *> keys;
    QList<GraphicsKey *> modifiers;
    QSvgRenderer *renderer;
    GraphicsKey *selected = nullptr;
    QList<GraphicsKey *> key_press_highlights;
    QString name;
    QString menu;
    bool sequenced;
    double valign;
    QHash<int, int> key_map;
};
