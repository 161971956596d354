// The controller picture: clicks, held modifiers, blinking, the automated
// sequence, the echo of keys pressed on the computer's keyboard, and the
// view that ignores the wheel and the scrolling keys.
#include <QDir>
#include <QGraphicsScene>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QWheelEvent>

#include "graphicskey.h"
#include "graphicskeyboard.h"
#include "keyboardgview.h"
#include "loadkeyboardxml.h"
#include "qtest/gui_test.h"

namespace {

// One clicked signal as it was received. The modifiers are kept as names taken at that moment, so
// releasing a modifier later does not alter the record; the key pointer is borrowed.
struct Click {
    GraphicsKey *key;
    QStringList modifiers;
    bool autoclicked;
};

// Keeps the order of the list, so comparisons made with the result check the order too.
QStringList names(const QList<GraphicsKey *> &keys) {
    QStringList out;
    for (GraphicsKey *k : keys)
        out << k->getName();
    return out;
}

// Returns the first match, or null if there is none. The tests use the result without checking it,
// so they must ask for a key that they added themselves.
GraphicsKey *keyNamed(const GraphicsKeyboard *kb, const QString &name) {
    for (GraphicsKey *k : kb->getKeys())
        if (k->getName() == name)
            return k;
    return nullptr;
}

} // namespace

// Qt Test runs the private slots: initTestCase once, init before each test and each data row,
// cleanupTestCase once at the end. Slots ending in _data supply the rows for the slot of the same
// name. The picture and the keyboards outlive the single tests, while the click list starts empty
// each time.
class TestControllerPicture : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Set in initTestCase, so makeKeyboard can be used only after that has run. The file lies in
    // the temporary directory and goes away with it.
    QString picture;
    // Holds every keyboard created, each entered once, until cleanupTestCase deletes them. A scene
    // that shows one of them must let go of it first; see Shown.
    QList<GraphicsKeyboard *> owned;
    QList<Click> clicks;

    // A controller of the test picture: keys (name, sequence); "lshift" and
    // "lcontrol" are modifier keys.
    GraphicsKeyboard *makeKeyboard(const QList<QPair<QString, int>> &keys) {
        auto *kb = new GraphicsKeyboard(picture, "test", "Test", true, 0.5);
        owned << kb;
        for (const auto &k : keys) {
            const bool mod = k.first == "lshift" || k.first == "lcontrol";
            // Modifier keys get a bit here and usage 0 below, while ordinary keys get a usage and
            // no bit: "lshift" is added with usage 0 and modifier 0x02.
            const int modifier = k.first == "lshift" ? 0x02 : k.first == "lcontrol" ? 0x01 : 0;
            // "a" and "b" have their real keyboard usages, which lets highlightKey tests rely on
            // them. Other names get 0x10 plus their sequence number, so "s2" has 0x12 and "s4" has
            // 0x14.
            const int usb = k.first == "a" ? 0x04 : k.first == "b" ? 0x05 : 0x10 + k.second;
            kb->addKey(k.first, "tip " + k.first, k.first + "_h", k.first + "_g", mod, mod ? 0 : usb, modifier,
                       k.second);
        }
        connect(kb, &GraphicsKeyboard::clicked, this,
                [this](GraphicsKey *gk, QList<GraphicsKey *> mods, bool autoclicked) {
                    clicks.append({gk, names(mods), autoclicked});
                });
        return kb;
    }

    // Loads all built-in controllers anew, so each caller gets a keyboard with nothing lit. Every
    // loaded keyboard goes into owned, not just the one returned, as they all need deleting. The
    // result is null if loading fails or the name is not there, so callers check it first.
    GraphicsKeyboard *fullKeyboard() {
        QList<GraphicsKeyboard *> list;
        if (!LoadKeyboardXml(":/keyboards/default.xml", nullptr, nullptr, &list))
            return nullptr;
        GraphicsKeyboard *found = nullptr;
        for (GraphicsKeyboard *kb : list) {
            owned << kb;
            if (kb->getName() == "Windows_us101")
                found = kb;
        }
        return found;
    }

    // Shows the controller in a view and clicks its keys with the mouse.
    struct Shown {
        // Declared before the view, so it is destroyed after it and the view never points to a
        // scene that is gone.
        QGraphicsScene scene;
        KeyboardGView view;
        explicit Shown(GraphicsKeyboard *kb) {
            scene.addItem(kb);
            view.setScene(&scene);
            view.resize(600, 200);
            view.show();
        }
        // QGraphicsScene deletes the items it still holds, which would destroy a keyboard that
        // owned deletes again later. Removing an item hands it back to the caller and takes its
        // children along, so only items without a parent are removed. This body runs before the
        // scene member is destroyed.
        ~Shown() {
            for (QGraphicsItem *item : scene.items())
                if (!item->parentItem())
                    scene.removeItem(item);
        }
        // The key's centre is turned from scene into viewport coordinates, and the event goes to
        // the viewport because that is the widget of a QGraphicsView that receives the mouse. The
        // click thus passes through the view's real event handling, unlike a direct call of
        // doclicked.
        void click(GraphicsKey *key) {
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                              view.mapFromScene(key->sceneBoundingRect().center()));
        }
    };

  private slots:
    void initTestCase() {
        picture = dir.filePath("keys.svg");
        // Each name given to makeKeyboard must be listed here, because a key is drawn from the
        // picture elements named after it with _g and _h.
        writeTestPicture(picture, {"lshift", "lcontrol", "a", "b", "s1", "s2", "s4"});
    }
    void init() { clicks.clear(); }
    void cleanupTestCase() { qDeleteAll(owned); }

    void keysSitWhereThePictureDrawsThem() {
        GraphicsKeyboard *kb = makeKeyboard({{"a", 0}, {"b", 0}});
        QSvgRenderer renderer(picture);
        GraphicsKey *b = keyNamed(kb, "b");
        // The position comes from the unlit element "b_g". Highlighting then switches the element
        // shown to "b_h".
        QCOMPARE(b->pos(), renderer.boundsOnElement("b_g").topLeft());
        QCOMPARE(b->elementId(), QString("b_g"));
        b->setHighlight(true);
        QCOMPARE(b->elementId(), QString("b_h"));
        QCOMPARE(b->toolTip(), QString("tip b"));
        // The size is that of the picture's background element, not the area covered by the keys
        // that were added.
        QCOMPARE(kb->boundingRect(), renderer.boundsOnElement("background"));
    }

    void modifierClickedTwiceIsReleased() {
        GraphicsKeyboard *kb = makeKeyboard({{"lshift", 0}, {"a", 0}});
        Shown shown(kb);
        GraphicsKey *shift = keyNamed(kb, "lshift");
        shown.click(shift);
        QVERIFY(shift->isHighlighted());
        QCOMPARE(names(kb->getModifiers()), QStringList{"lshift"});
        shown.click(shift);
        QVERIFY(!shift->isHighlighted());
        QVERIFY(kb->getModifiers().isEmpty());
        // Clicking a modifier only changes its held state; no clicked signal is sent for the press
        // or for the release.
        QVERIFY(clicks.isEmpty());
    }

    void keyClickCarriesHeldModifiers() {
        GraphicsKeyboard *kb = makeKeyboard({{"lshift", 0}, {"a", 0}});
        Shown shown(kb);
        shown.click(keyNamed(kb, "lshift"));
        shown.click(keyNamed(kb, "a"));
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(clicks[0].key, keyNamed(kb, "a"));
        QCOMPARE(clicks[0].modifiers, QStringList{"lshift"});
        QCOMPARE(clicks[0].autoclicked, false);
        QCOMPARE(kb->getSelected(), keyNamed(kb, "a"));
        // Sending the key does not release the modifier: it stays held and lit beside the selected
        // key.
        QCOMPARE(litKeys(kb), (QStringList{"lshift", "a"}));
    }

    void clickWhileSelectedEndsSelection() {
        GraphicsKeyboard *kb = makeKeyboard({{"a", 0}, {"b", 0}});
        Shown shown(kb);
        shown.click(keyNamed(kb, "a"));
        shown.click(keyNamed(kb, "b"));
        // The second click is still reported, though it ends the selection of "a" instead of
        // moving it to "b".
        QCOMPARE(clicks.size(), 2);
        QCOMPARE(clicks[1].key, keyNamed(kb, "b"));
        QCOMPARE(clicks[1].autoclicked, false);
        QCOMPARE(kb->getSelected(), static_cast<GraphicsKey *>(nullptr));
        // Neither key stays lit from the ended selection.
        QVERIFY(litKeys(kb).isEmpty());
    }

    void sequenceStopsAtFirstGap() {
        // The keys are added out of order and one has sequence 0, so the order of the clicks can
        // come only from the numbers. After 1 and 2 the next number would be 3; no key has it, so
        // the third call returns false and "s4" is never reached.
        GraphicsKeyboard *kb = makeKeyboard({{"s4", 4}, {"s2", 2}, {"a", 0}, {"s1", 1}});
        QVERIFY(kb->clickNextKeyInSequence());
        QVERIFY(kb->clickNextKeyInSequence());
        QVERIFY(!kb->clickNextKeyInSequence());
        QCOMPARE(clicks.size(), 2);
        QCOMPARE(clicks[0].key->getName(), QString("s1"));
        QCOMPARE(clicks[1].key->getName(), QString("s2"));
        QVERIFY(clicks[0].autoclicked && clicks[1].autoclicked);
        // The last key of the sequence stays selected and lit.
        QCOMPARE(litKeys(kb), QStringList{"s2"});
        QCOMPARE(kb->getSelected()->getName(), QString("s2"));
    }

    void sequenceWithoutFirstKeyDoesNothing() {
        // The sequence has to begin at 1. It does not start from the lowest number present, which
        // is 2 here.
        GraphicsKeyboard *kb = makeKeyboard({{"s2", 2}, {"a", 0}});
        QVERIFY(!kb->clickNextKeyInSequence());
        QVERIFY(clicks.isEmpty());
        QVERIFY(litKeys(kb).isEmpty());
    }

    void animationBlinksSelectionAndModifiers() {
        GraphicsKeyboard *kb = makeKeyboard({{"lshift", 0}, {"a", 0}});
        // Called directly, without a view, since only the state of the keys matters here.
        kb->doclicked(keyNamed(kb, "lshift"));
        kb->doclicked(keyNamed(kb, "a"));
        // The first step darkens the selected key and the held modifier together and the second
        // lights them again, so a dark key may still be selected or held.
        kb->doAnimation();
        QVERIFY(litKeys(kb).isEmpty());
        kb->doAnimation();
        QCOMPARE(litKeys(kb), (QStringList{"lshift", "a"}));
        // Selection and held modifiers are dropped by separate calls, and both must be gone before
        // no key is left lit.
        kb->clearSelected();
        kb->clearModifiers();
        QVERIFY(litKeys(kb).isEmpty());
        QVERIFY(kb->getModifiers().isEmpty());
        QCOMPARE(kb->getSelected(), static_cast<GraphicsKey *>(nullptr));
    }

    void keyPressEcho_data() {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QStringList>("lit");
        // Flags travel through the table as plain int and are turned back into
        // Qt::KeyboardModifiers in the test.
        const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
        QTest::newRow("Control+A") << int(Qt::Key_A) << ctrl << true << QStringList{"lcontrol", "a"};
        // Qt reports the character typed, not the key cap, so Shift+2 comes as Key_At and has to
        // be traced back to the key "2".
        QTest::newRow("Shift+2 arrives as At") << int(Qt::Key_At) << shift << true << QStringList{"lshift", "2"};
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << true << QStringList{"esc"};
        // The keypad flag is set here but lights no key of its own.
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true
                                      << QStringList{"enter"};
        QTest::newRow("Control+Shift+Z")
            << int(Qt::Key_Z) << (ctrl | shift) << true << QStringList{"lcontrol", "lshift", "z"};
        QTest::newRow("F20 has no entry") << int(Qt::Key_F20) << 0 << false << QStringList{};
        QTest::newRow("unknown key") << int(Qt::Key_unknown) << 0 << false << QStringList{};
        // Pressing Shift by itself counts as not found and lights nothing, even though the Shift
        // flag is set.
        QTest::newRow("Shift alone") << int(Qt::Key_Shift) << shift << false << QStringList{};
    }
    void keyPressEcho() {
        QFETCH(int, qtKey);
        QFETCH(int, modifiers);
        QFETCH(bool, found);
        QFETCH(QStringList, lit);
        GraphicsKeyboard *kb = fullKeyboard();
        QVERIFY(kb);
        QCOMPARE(kb->highlightKey(qtKey, Qt::KeyboardModifiers(modifiers)), found);
        QCOMPARE(litKeys(kb), lit);
        // One call puts out the echoed key and its modifiers; clearModifiers is not needed, as it
        // is for modifiers that were clicked.
        kb->clearSelected();
        QVERIFY(litKeys(kb).isEmpty());
    }

    void keyMap_data() {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<int>("usage");
        // Usages are decimal. Characters that share a key on a US keyboard share a usage: "1" and
        // "!" both give 30, "," and "<" both give 54. The numbers are not one continuous run: F1
        // to F12 are 58 to 69, but F13 is 104.
        const QList<QPair<int, int>> rows = {
            {Qt::Key_Tab, 43},        {Qt::Key_Backspace, 42},    {Qt::Key_Return, 40},
            {Qt::Key_Insert, 73},     {Qt::Key_Delete, 76},       {Qt::Key_Pause, 72},
            {Qt::Key_Print, 70},      {Qt::Key_Home, 74},         {Qt::Key_End, 77},
            {Qt::Key_Left, 80},       {Qt::Key_Up, 82},           {Qt::Key_Right, 79},
            {Qt::Key_Down, 81},       {Qt::Key_PageUp, 75},       {Qt::Key_PageDown, 78},
            {Qt::Key_CapsLock, 57},   {Qt::Key_NumLock, 83},      {Qt::Key_ScrollLock, 71},
            {Qt::Key_F1, 58},         {Qt::Key_F12, 69},          {Qt::Key_F13, 104},
            {Qt::Key_F15, 106},       {Qt::Key_Space, 44},        {Qt::Key_Z, 29},
            {Qt::Key_1, 30},          {Qt::Key_9, 38},            {Qt::Key_0, 39},
            {Qt::Key_Exclam, 30},     {Qt::Key_NumberSign, 32},   {Qt::Key_Dollar, 33},
            {Qt::Key_Percent, 34},    {Qt::Key_AsciiCircum, 35},  {Qt::Key_Ampersand, 36},
            {Qt::Key_Asterisk, 37},   {Qt::Key_ParenLeft, 38},    {Qt::Key_ParenRight, 39},
            {Qt::Key_Apostrophe, 52}, {Qt::Key_QuoteDbl, 52},     {Qt::Key_Comma, 54},
            {Qt::Key_Less, 54},       {Qt::Key_Minus, 45},        {Qt::Key_Underscore, 45},
            {Qt::Key_Period, 55},     {Qt::Key_Greater, 55},      {Qt::Key_Slash, 56},
            {Qt::Key_Question, 56},   {Qt::Key_Equal, 46},        {Qt::Key_Plus, 46},
            {Qt::Key_Semicolon, 51},  {Qt::Key_Colon, 51},        {Qt::Key_BracketLeft, 47},
            {Qt::Key_BraceLeft, 47},  {Qt::Key_BracketRight, 48}, {Qt::Key_BraceRight, 48},
            {Qt::Key_Backslash, 49},  {Qt::Key_Bar, 49},          {Qt::Key_QuoteLeft, 53},
            {Qt::Key_AsciiTilde, 53},
        };
        for (const auto &r : rows)
            QTest::newRow(qPrintable(QKeySequence(r.first).toString())) << r.first << r.second;
    }
    void keyMap() {
        QFETCH(int, qtKey);
        QFETCH(int, usage);
        // One key per usage 1 to 110, so the lit key names the usage.
        QStringList ids;
        for (int u = 1; u <= 110; ++u)
            ids << QString("u%1").arg(u);
        const QString path = dir.filePath("usages.svg");
        // The picture is written for the first row and reused by the others; the keyboard is built
        // anew for each row, so no lit key carries over.
        if (!QFile::exists(path))
            writeTestPicture(path, ids);
        auto *kb = new GraphicsKeyboard(path, "usages", "Usages", false, 0.5);
        owned << kb;
        // Usages start at 1 and the list at 0, so usage 43 takes ids[42], which is "u43". For Tab,
        // exactly that key must be lit.
        for (int u = 1; u <= 110; ++u)
            kb->addKey(ids[u - 1], ids[u - 1], ids[u - 1] + "_h", ids[u - 1] + "_g", false, u, 0, 0);
        // No modifier is passed even for shifted characters such as "!", so the mapping must work
        // from the key code alone.
        QVERIFY(kb->highlightKey(qtKey, Qt::NoModifier));
        QCOMPARE(litKeys(kb), QStringList{QString("u%1").arg(usage)});
    }

    void controlWithoutKeyStaysLit() {
        GraphicsKeyboard *kb = makeKeyboard({{"lcontrol", 0}, {"a", 0}});
        // No key here stands for Q, so the result is false, yet the Control key is lit all the
        // same. A false result therefore does not mean that nothing has to be cleared afterwards.
        QVERIFY(!kb->highlightKey(Qt::Key_Q, Qt::ControlModifier));
        QCOMPARE(litKeys(kb), QStringList{"lcontrol"});
        kb->clearSelected();
        QVERIFY(litKeys(kb).isEmpty());
    }

    void viewIgnoresWheelAndScrollKeys() {
        GraphicsKeyboard *kb = fullKeyboard();
        QVERIFY(kb);
        Shown shown(kb);
        // A view smaller than the picture gives the scroll bars room to move, and centring keeps
        // them off their ends, so a movement in either direction would show.
        shown.view.resize(200, 100);
        shown.view.centerOn(kb->boundingRect().center());
        // Lets the resize and layout settle before the starting values are read; otherwise a late
        // change could look like scrolling.
        QCoreApplication::processEvents();
        const int h = shown.view.horizontalScrollBar()->value(), v = shown.view.verticalScrollBar()->value();
        const QTransform transform = shown.view.transform();
        const QPoint at(50, 50);
        // An angle delta of -120 is one notch of a usual wheel, turned towards the user. Control
        // is held as well, so the check covers zooming, seen in the transform, and scrolling, seen
        // in the bars.
        QWheelEvent wheel(at, shown.view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(shown.view.viewport(), &wheel);
        // The keys go to the view itself, while the wheel event above goes to its viewport.
        for (int key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Left, Qt::Key_Right, Qt::Key_PageDown, Qt::Key_PageUp})
            QTest::keyClick(&shown.view, Qt::Key(key));
        QCOMPARE(shown.view.horizontalScrollBar()->value(), h);
        QCOMPARE(shown.view.verticalScrollBar()->value(), v);
        QCOMPARE(shown.view.transform(), transform);
    }

    void screenshotFullKeyboardControlA() {
        GraphicsKeyboard *kb = fullKeyboard();
        QVERIFY(kb);
        Shown shown(kb);
        shown.view.resize(801, 401);
        // fitInView works out the scale from the current size of the viewport, so it has to follow
        // the resize.
        shown.view.fitInView(kb->boundingRect(), Qt::KeepAspectRatio);
        QVERIFY(kb->highlightKey(Qt::Key_A, Qt::ControlModifier));
        // The highlight is set before pending events are handled, so the picture is painted with
        // Control and A already lit.
        QCoreApplication::processEvents();
        // Only a non-empty result is required; the image is not compared with a stored one.
        QVERIFY(!saveScreenshot(&shown.view, "full_keyboard_control_a").isEmpty());
    }
};

VYREL_GUI_TEST_MAIN(TestControllerPicture)
#include "test_controller_picture.moc"
