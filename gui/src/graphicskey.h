// One key of a controller picture: an SVG item that shows its dark element,
// or its highlight element while selected, blinking or hovered.
#pragma once

#include <QGraphicsSvgItem>
#include <QString>

class GraphicsKey : public QGraphicsSvgItem {
  public:
    explicit GraphicsKey(QGraphicsItem *parent = nullptr);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void setParameters(const QString &name, const QString &tooltip, const QString &highlight,
                       const QString &dark, bool isModifier, int usbKey, int modifier, int sequence);
    void setHighlight(bool highlight);
    void setParentIsKeyboard(bool isKeyboard);

    bool isModifier() const { return modifier_key; }
    bool isHighlighted() const { return highlighted; }
    int getModifier() const { return modifier; }
    int getUsbKey() const { return usb_key; }
    int getSequence() const { return sequence; }
    QString getName() const { return name; }
    QString getTooltip() const { return tooltip; }

    // Shows SVG element `id` at the place the picture draws it.
    void showElement(const QString &id);

  protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;

  private:
    QString name;
    QString tooltip;
    QString highlight_id;
    QString dark_id;
    bool modifier_key = false;
    int usb_key = 0;
    int modifier = 0;
    bool highlighted = false;
    bool parent_is_keyboard = false;
    int sequence = 0;
};
