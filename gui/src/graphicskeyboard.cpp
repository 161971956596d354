/*
 * Builds a clickable controller picture from SVG elements and keeps track of which keys are lit
 * and why. Three records are kept apart: the selected key, the toggled modifiers, and the keys lit
 * for a press on the computer's keyboard. Mouse clicks arrive through doclicked and automatic
 * steps through clickNextKeyInSequence; both report with the clicked signal. doAnimation blinks
 * the selection and the modifiers, and the clear methods darken keys before forgetting them.
 */
#include "graphicskeyboard.h"

#include <QGraphicsSvgItem>
#include <QSvgRenderer>

#include "graphicskey.h"

namespace {

// Qt key code to HID keyboard usage; a shifted character maps to the key
// that carries it on a US keyboard.
const QHash<int, int> &usKeyMap() {
    static const QHash<int, int> map = [] {
        QHash<int, int> m{
            {Qt::Key_Escape, 41},      {Qt::Key_Tab, 43},          {Qt::Key_Backspace, 42},
            {Qt::Key_Return, 40},      {Qt::Key_Enter, 40},        {Qt::Key_Insert, 73},
            {Qt::Key_Delete, 76},      {Qt::Key_Pause, 72},        {Qt::Key_Print, 70},
            {Qt::Key_Home, 74},        {Qt::Key_End, 77},          {Qt::Key_Left, 80},
            {Qt::Key_Up, 82},          {Qt::Key_Right, 79},        {Qt::Key_Down, 81},
            {Qt::Key_PageUp, 75},      {Qt::Key_PageDown, 78},     {Qt::Key_CapsLock, 57},
            {Qt::Key_NumLock, 83},     {Qt::Key_ScrollLock, 71},   {Qt::Key_F13, 104},
            {Qt::Key_F14, 105},        {Qt::Key_F15, 106},         {Qt::Key_Space, 44},
            {Qt::Key_0, 39},           {Qt::Key_Exclam, 30},       {Qt::Key_At, 31},
            {Qt::Key_NumberSign, 32},  {Qt::Key_Dollar, 33},       {Qt::Key_Percent, 34},
            {Qt::Key_AsciiCircum, 35}, {Qt::Key_Ampersand, 36},    {Qt::Key_Asterisk, 37},
            {Qt::Key_ParenLeft, 38},   {Qt::Key_ParenRight, 39},   {Qt::Key_Apostrophe, 52},
            {Qt::Key_QuoteDbl, 52},    {Qt::Key_Comma, 54},        {Qt::Key_Less, 54},
            {Qt::Key_Minus, 45},       {Qt::Key_Underscore, 45},   {Qt::Key_Period, 55},
            {Qt::Key_Greater, 55},     {Qt::Key_Slash, 56},        {Qt::Key_Question, 56},
            {Qt::Key_Equal, 46},       {Qt::Key_Plus, 46},         {Qt::Key_Semicolon, 51},
            {Qt::Key_Colon, 51},       {Qt::Key_BracketLeft, 47},  {Qt::Key_BraceLeft, 47},
            {Qt::Key_BracketRight, 48}, {Qt::Key_BraceRight, 48},  {Qt::Key_Backslash, 49},
            {Qt::Key_Bar, 49},         {Qt::Key_QuoteLeft, 53},    {Qt::Key_AsciiTilde, 53},
        };
        // The usages run in the same order as the Qt codes: F1 is 58 and F12 is 58 + 11 = 69.
        for (int i = 0; i < 12; ++i)
            m.insert(Qt::Key_F1 + i, 58 + i);
        // A is 4 and Z is 4 + 25 = 29. Qt uses one code for a letter in either case.
        for (int i = 0; i < 26; ++i)
            m.insert(Qt::Key_A + i, 4 + i);
        // 1 is 30 and 9 is 38. Zero follows nine in the HID table, so it stands above as 39.
        for (int i = 0; i < 9; ++i)
            m.insert(Qt::Key_1 + i, 30 + i);
        return m;
    }();
    return map;
}

// Left-hand HID modifier bits of the held Qt modifiers.
int hidModifierMask(Qt::KeyboardModifiers modifiers) {
    // Shift and Control held together give 0x02 | 0x01 = 0x03.
    int mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= 0x02;
    if (modifiers & Qt::ControlModifier)
        mask |= 0x01;
    if (modifiers & Qt::AltModifier)
        mask |= 0x04;
    if (modifiers & Qt::MetaModifier)
        mask |= 0x08;
    return mask;
}

} // namespace

GraphicsKeyboard::GraphicsKeyboard(const QString &imagePath, const QString &name_, const QString &menu_,
                                   bool sequenced_, double valign_, QGraphicsItem *parent)
    : QGraphicsItem(parent), name(name_), menu(menu_), sequenced(sequenced_), valign(valign_) {
    setAcceptHoverEvents(true);
    renderer = new QSvgRenderer(imagePath, this);
    auto *background = new QGraphicsSvgItem(this);
    // The background has this object both as parent item and as QObject parent. The QGraphicsItem
    // base is destroyed before the QObject base, so the child items go before the renderer they
    // share.
    background->setParent(this);
    background->setSharedRenderer(renderer);
    background->setElementId(QStringLiteral("background"));
    background->setPos(renderer->boundsOnElement(QStringLiteral("background")).topLeft());
    key_map = usKeyMap();
}

// Draws nothing itself: the background and the keys are child items that paint themselves.
void GraphicsKeyboard::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) {}

QRectF GraphicsKeyboard::boundingRect() const {
    return childrenBoundingRect();
}

void GraphicsKeyboard::addKey(const QString &name_, const QString &tooltip, const QString &highlight,
                              const QString &dark, bool isModifier, int usbKey, int modifier, int sequence) {
    auto *key = new GraphicsKey(this);
    key->setParent(this);
    // The renderer has to be set before setParameters, which asks it where the dark element lies.
    key->setSharedRenderer(renderer);
    key->setParameters(name_, tooltip, highlight, dark, isModifier, usbKey, modifier, sequence);
    key->setParentIsKeyboard(true);
    key->setToolTip(tooltip);
    keys.append(key);
}

// Does not darken a key selected earlier; the caller does that first. The last signal argument,
// true, marks a selection made by the program and not by a click.
void GraphicsKeyboard::select(GraphicsKey *key) {
    selected = key;
    key->setHighlight(true);
    emit clicked(key, modifiers, true);
}

void GraphicsKeyboard::doclicked(GraphicsKey *key) {
    // A modifier toggles and sends no signal; it is handed over with the next ordinary key.
    if (key->isModifier()) {
        if (key->isHighlighted()) {
            key->setHighlight(false);
            modifiers.removeAll(key);
        } else {
            key->setHighlight(true);
            modifiers.append(key);
        }
        return;
    }
    // With a key selected, a click on any ordinary key ends the selection and does not move it.
    // The signal goes out in both cases, after `selected` is updated, so a receiver can tell start
    // from end by getSelected().
    if (selected) {
        // A click ends the selection; the key that was selected goes dark
        // too, so no key stays lit from an ended recording.
        selected->setHighlight(false);
        key->setHighlight(false);
        selected = nullptr;
    } else {
        selected = key;
        key->setHighlight(true);
    }
    emit clicked(key, modifiers, false);
}

bool GraphicsKeyboard::clickNextKeyInSequence() {
    // Sequence numbers start at 1: with nothing selected key 1 is wanted, after key 3 it is key 4.
    // When no key has the wanted number the result is false and the current selection stays.
    const int wanted = selected ? selected->getSequence() + 1 : 1;
    for (GraphicsKey *key : qAsConst(keys)) {
        if (key->getSequence() != wanted)
            continue;
        if (selected)
            selected->setHighlight(false);
        select(key);
        return true;
    }
    return false;
}

void GraphicsKeyboard::doAnimation() {
    if (selected)
        selected->setHighlight(!selected->isHighlighted());
    for (GraphicsKey *key : qAsConst(modifiers))
        key->setHighlight(!key->isHighlighted());
}

void GraphicsKeyboard::clearModifiers() {
    for (GraphicsKey *key : qAsConst(modifiers))
        key->setHighlight(false);
    modifiers.clear();
}

void GraphicsKeyboard::clearKeyPressHighlights() {
    for (GraphicsKey *key : qAsConst(key_press_highlights))
        key->setHighlight(false);
    key_press_highlights.clear();
}

// Leaves the modifiers alone; clearModifiers is a separate call.
void GraphicsKeyboard::clearSelected() {
    if (selected)
        selected->setHighlight(false);
    selected = nullptr;
    clearKeyPressHighlights();
}

bool GraphicsKeyboard::highlightKey(int qtKey, Qt::KeyboardModifiers pressed) {
    // A key without a mapping, such as Shift pressed alone, returns before the old highlights are
    // cleared.
    if (qtKey == 0 || qtKey == Qt::Key_unknown || !key_map.contains(qtKey))
        return false;
    const int usage = key_map.value(qtKey);
    int mask = hidModifierMask(pressed);
    clearKeyPressHighlights();
    for (GraphicsKey *key : qAsConst(keys)) {
        if (key->isModifier() && (key->getModifier() & mask)) {
            key_press_highlights.append(key);
            key->setHighlight(true);
            // A bit shown by a modifier key is taken out of the mask. For "!" with Shift the usage
            // is 30 and the mask 0x02: if the picture has a Shift key, the mask drops to 0 and the
            // plain key with usage 30 matches; if not, the key must carry modifier 0x02 itself.
            mask &= ~key->getModifier();
        }
    }
    for (GraphicsKey *key : qAsConst(keys)) {
        if (key->getUsbKey() == usage && key->getModifier() == mask) {
            key_press_highlights.append(key);
            key->setHighlight(true);
            return true;
        }
    }
    return false;
}
