// Shared pieces of the GUI's Qt Test programs: the entry point, the modal
// box driver and test pictures.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>

// A wait for the window ends as soon as its condition holds; its limit is
// generous, so that a loaded machine (sanitizers, busy cores) meets it.
constexpr int kGuiWaitMs = 30000;
#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT((expr), kGuiWaitMs)
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT((expr), (messageExpression), kGuiWaitMs)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT((expr), expected, kGuiWaitMs)

// Entry point: offscreen platform, a temporary HOME, the resources, and a
// message handler that fails the run on any "QObject::connect:" warning.
int runGuiTest(int argc, char **argv, QObject *(*make)(), const char *name);
#define VYREL_GUI_TEST_MAIN(TestClass)                                                             \
    int main(int argc, char **argv) {                                                              \
        return runGuiTest(argc, argv, [] { return static_cast<QObject *>(new TestClass); }, #TestClass); \
    }

// Closes and deletes the window under test, if there is one.
template <typename Window> void closeAndDelete(Window *&window) {
    if (!window)
        return;
    window->close();
    delete window;
    window = nullptr;
}

// One modal box as the driver saw it.
struct SeenBox {
    QString title;
    QString text;
    QString informative;
    QString detailed;
    QStringList buttons;
    QString defaultButton;
    bool hasIconPixmap = false;
};

// Answers modal boxes for real: each time one is open it records it and
// clicks the button with the next answer's text (or the only button when
// no answer is queued).
class ModalDriver : public QObject {
    Q_OBJECT
  public:
    explicit ModalDriver(QObject *parent = nullptr);
    void answer(const QString &buttonText);
    const QList<SeenBox> &boxes() const { return seen; }
    void clear() { seen.clear(); }

  private slots:
    void poll();

  private:
    QStringList answers;
    QList<SeenBox> seen;
};

// Runs `inspect` on the next message box that opens, then clicks its button
// of that text. Use it without a ModalDriver, which would race it.
void answerNextBox(QObject *owner, const QString &answer, std::function<void(class QMessageBox *)> inspect);

// Writes an SVG picture with a background and, for every id, a dark
// ("<id>_g") and a highlight ("<id>_h") element of equal geometry, one
// key per 60-unit column.
void writeTestPicture(const QString &path, const QStringList &keyIds);

// Names of the keys of a controller that are lit, in document order.
QStringList litKeys(const class GraphicsKeyboard *keyboard);

// Saves a widget's picture under the build's screenshot folder.
QString saveScreenshot(class QWidget *widget, const QString &name);

// The child of that object name; ends the test program when there is none.
template <typename T> T *namedChild(const QObject *parent, const char *name) {
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}
