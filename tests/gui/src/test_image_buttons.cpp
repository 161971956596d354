// The image buttons of the form and the clickable label.
#include <QSignalSpy>

#include "mylabel.h"
#include "qtest/gui_test.h"
#include "vyrelbutton.h"

namespace {

// Both sides of a comparison go through the same ARGB32 conversion, so a difference in storage
// format alone cannot make equal pictures differ.
QImage shown(const QLabel &label) {
    return label.pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage picture(const char *path) {
    return QImage(path).convertToFormat(QImage::Format_ARGB32);
}

// sendEvent delivers synchronously, so the button has handled the event when this returns, and no
// real cursor is involved. The event may live on the stack because sendEvent takes no ownership.
void hover(QWidget *w, bool enter) {
    QEvent e(enter ? QEvent::Enter : QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

class TestImageButtons : public QObject {
    Q_OBJECT

  private slots:
    void hoverBeforePicturesIsEmpty() {
        vyrelButton button;
        hover(&button, true);
        QVERIFY(button.pixmap(Qt::ReturnByValue).isNull());
        hover(&button, false);
        QVERIFY(button.pixmap(Qt::ReturnByValue).isNull());
    }

    void latestPairWins() {
        vyrelButton button;
        button.setPixmaps(":/images/Buttons/stopButtonGreen.png", ":/images/Buttons/stopButtonGray.png", true);
        QCOMPARE(shown(button), picture(":/images/Buttons/stopButtonGreen.png"));
        // The third argument picks the picture shown at once: true gave the first of the pair
        // above, false gives the second here. The hover steps then prove that neither stop picture
        // survives the second call.
        button.setPixmaps(":/images/Buttons/goButtonGreen.png", ":/images/Buttons/goButtonGray.png", false);
        QCOMPARE(shown(button), picture(":/images/Buttons/goButtonGray.png"));
        hover(&button, true);
        QCOMPARE(shown(button), picture(":/images/Buttons/goButtonGreen.png"));
        hover(&button, false);
        QCOMPARE(shown(button), picture(":/images/Buttons/goButtonGray.png"));
    }

    void anyPressClicksOnce() {
        vyrelButton button;
        QSignalSpy clicked(&button, &vyrelButton::clicked);
        QTest::mousePress(&button, Qt::RightButton);
        QTest::mouseRelease(&button, Qt::RightButton);
        QCOMPARE(clicked.count(), 1);
        // The spy keeps counting, so one more click brings the total to 2.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 2);
    }

    void labelSignals() {
        myLabel label;
        QSignalSpy clicked(&label, &myLabel::clicked), released(&label, &myLabel::released),
            moved(&label, &myLabel::moved), pressed(&label, &myLabel::pressed);
        QTest::mousePress(&label, Qt::LeftButton);
        // A move changes no button, hence NoButton, while the held left button travels in the
        // button state.
        QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&label, &move);
        QTest::mouseRelease(&label, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(released.count(), 1);
        // The whole press, move and release sequence leaves this signal silent.
        QCOMPARE(pressed.count(), 0);
    }
};

VYREL_GUI_TEST_MAIN(TestImageButtons)
#include "test_image_buttons.moc"
