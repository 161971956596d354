/*
 * Swaps one SVG item between two elements of a shared picture. setParameters stores the ids and
 * shows the dark one; after that setHighlight switches on request and paint follows the mouse. A
 * press goes to the parent keyboard, which decides what it means.
 */
#include "graphicskey.h"

#include <QStyleOptionGraphicsItem>
#include <QSvgRenderer>

#include "graphicskeyboard.h"

GraphicsKey::GraphicsKey(QGraphicsItem *parent) : QGraphicsSvgItem(parent) {
    setAcceptHoverEvents(true);
}

QRectF GraphicsKey::boundingRect() const {
    return QGraphicsSvgItem::boundingRect();
}

void GraphicsKey::showElement(const QString &id) {
    setElementId(id);
    prepareGeometryChange();
    if (renderer())
        setPos(renderer()->boundsOnElement(id).topLeft());
}

void GraphicsKey::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) {
    // Hover counts only while the key is not highlighted, so a blinking key under the mouse is not
    // changed here.
    if (!highlighted) {
        const QString &wanted = (option->state & QStyle::State_MouseOver) ? highlight_id : dark_id;
        if (elementId() != wanted)
            showElement(wanted);
    }
    QGraphicsSvgItem::paint(painter, option, widget);
}

void GraphicsKey::setParameters(const QString &name_, const QString &tooltip_, const QString &highlight,
                                const QString &dark, bool isModifier, int usbKey, int modifier_,
                                int sequence_) {
    name = name_;
    tooltip = tooltip_;
    highlight_id = highlight;
    dark_id = dark;
    modifier_key = isModifier;
    usb_key = usbKey;
    modifier = modifier_;
    sequence = sequence_;
    showElement(dark_id);
}

void GraphicsKey::setHighlight(bool highlight) {
    const QString &wanted = highlight ? highlight_id : dark_id;
    // A hovered key may show the wanted element already; then only the flag changes.
    if (highlight != highlighted && elementId() != wanted)
        showElement(wanted);
    highlighted = highlight;
}

void GraphicsKey::setParentIsKeyboard(bool isKeyboard) {
    parent_is_keyboard = isKeyboard;
}

void GraphicsKey::mousePressEvent(QGraphicsSceneMouseEvent *) {
    // The cast relies on the flag: addKey sets it on keys whose parent item is a GraphicsKeyboard.
    if (parent_is_keyboard)
        static_cast<GraphicsKeyboard *>(parentItem())->doclicked(this);
}
