// Loading layout files: validation boxes, the parser's conversions and
// messages, user-file renaming and picture containment.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlSchema>
#include <QXmlSchemaValidator>

#include "graphicskey.h"
#include "graphicskeyboard.h"
#include "loadkeyboardxml.h"
#include "qtest/gui_test.h"
#include "xmlvalidationmessagehandler.h"

namespace {

const char *const kKeyboardHead = "<keyboard name=\"%1\" menu=\"%2\" image=\"%3\" type=\"%4\" valign=\"%5\">";

// The defaults for type and valign pass the schema, so a test overrides only what it wants to
// break. All five values are substituted in one arg call, so a percent sign inside one of them is
// not expanded again.
QString keyboardXml(const QString &name, const QString &image, const QString &keys,
                    const QString &type = "normal", const QString &valign = "0.5") {
    return QString(kKeyboardHead).arg(name, "Menu " + name, image, type, valign) + keys + "</keyboard>\n";
}

// One id yields the key name, the tooltip and both picture element names: "k" gives "k tip", "k_g"
// and "k_h". Whatever is in extra lands unescaped inside the tag, so it must be complete
// attributes such as usb="4".
QString keyXml(const QString &id, const QString &extra = QString()) {
    return QString("<key name=\"%1\" tooltip=\"%1 tip\" dark=\"%1_g\" highlight=\"%1_h\" %2/>").arg(id, extra);
}

// Missing parent folders are created and an existing file is truncated, which lets data rows reuse
// one folder. The file closes on return, so the text is flushed before the loader opens it. A
// failed QVERIFY leaves only this helper, not the calling test.
void writeFile(const QString &path, const QString &text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

QString document(const QString &keyboards) {
    return "<?xml version=\"1.0\"?>\n<keyboards>\n" + keyboards + "</keyboards>\n";
}

} // namespace

// Validator, message handler, box driver and temporary directory are shared by the whole run. Each
// test that writes a layout uses its own subfolder name, so files of one test do not leak into
// another.
class TestLayoutLoading : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QXmlSchema schema;
    QXmlSchemaValidator *validator = nullptr;
    XmlValidationMessageHandler messages;
    // The loader adds to this list and the test owns the keyboards in it; cleanup() deletes them
    // after every test row.
    QList<GraphicsKeyboard *> list;
    ModalDriver *driver = nullptr;

    // Loads `file` as a user layout of folder `folder`.
    bool loadUser(const QString &folder, const QString &file, bool validate = true) {
        QDir base(folder);
        return LoadKeyboardXml(file, validate ? validator : nullptr, &base, &list);
    }
    // Null stands for both no keyboard and more than one, so QVERIFY(only()) checks the count and
    // guards the dereference after it.
    GraphicsKeyboard *only() { return list.size() == 1 ? list.first() : nullptr; }

  private slots:
    // The schema has to be loaded before the validator is built from it. The driver is a child of
    // this object and goes with it; the validator has no parent and is deleted in
    // cleanupTestCase().
    void initTestCase() {
        QVERIFY(schema.load(QUrl::fromLocalFile(":/keyboards/keyboards.xsd")));
        validator = new QXmlSchemaValidator(schema);
        validator->setMessageHandler(&messages);
        driver = new ModalDriver(this);
    }
    void cleanupTestCase() { delete validator; }
    void init() { driver->clear(); }
    void cleanup() {
        // qDeleteAll leaves the dead pointers in the list, so the clear must follow or the next
        // test would see them.
        qDeleteAll(list);
        list.clear();
    }

    void builtInFileLoadsWithoutBoxes() {
        // A null base folder marks a built-in file: its keyboards keep their plain names, as
        // "Minimalist" shows below, whereas user keyboards get the picture path in front.
        QVERIFY(LoadKeyboardXml(":/keyboards/default.xml", validator, nullptr, &list));
        QCOMPARE(list.size(), 14);
        int keys = 0;
        for (GraphicsKeyboard *kb : list)
            keys += kb->getKeys().size();
        // Both totals are tied to the content of default.xml and must change with it.
        QCOMPARE(keys, 455);
        QCOMPARE(list.first()->getName(), QString("Minimalist"));
        QVERIFY(list.first()->isSequenced());
        QCOMPARE(list.first()->getVerticalAlign(), 1.0);
        QVERIFY(driver->boxes().isEmpty());
    }

    void byteValues_data() {
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<int>("usb");
        QTest::newRow("hex") << "usb=\"0x4F\"" << 79;
        QTest::newRow("decimal") << "usb=\"79\"" << 79;
        // No octal reading: "010" is 10, not 8.
        QTest::newRow("leading zero is decimal") << "usb=\"010\"" << 10;
        QTest::newRow("absent") << "" << 0;
        // 0x223 is 547 and must arrive whole; cut to one byte it would be 0x23, or 35. The schema
        // lets this hex form through although it refuses the decimal 300 further down.
        QTest::newRow("four hex digits") << "usb=\"0x223\"" << 0x223;
    }
    void byteValues() {
        QFETCH(QString, attribute);
        QFETCH(int, usb);
        const QString folder = tmp.filePath("bytes");
        writeTestPicture(folder + "/p.svg", {"k"});
        writeFile(folder + "/l.xml", document(keyboardXml("R", "p.svg", keyXml("k", attribute))));
        QVERIFY(loadUser(folder, "l.xml"));
        QVERIFY(only());
        QCOMPARE(only()->getKeys().first()->getUsbKey(), usb);
        QVERIFY(driver->boxes().isEmpty());
    }

    // The schema accepts reportid and the parser ignores it with a warning. Warnings alone open no
    // box; they surface only in the details of a box that an error opens, as the fatal error test
    // shows.
    void reportIdWarningIsNotShown() {
        const QString folder = tmp.filePath("reportid");
        writeTestPicture(folder + "/p.svg", {"k"});
        writeFile(folder + "/l.xml", document(keyboardXml("R", "p.svg", keyXml("k", "reportid=\"2\" usb=\"4\""))));
        QVERIFY(loadUser(folder, "l.xml"));
        QCOMPARE(only()->getKeys().size(), 1);
        QVERIFY(driver->boxes().isEmpty());
    }

    void userControllerIsRenamedAfterItsPicture() {
        const QString folder = tmp.filePath("F");
        writeTestPicture(folder + "/pics/remote.svg", {"k"});
        // The "./" step checks that the path is normalized before it becomes part of the name. The
        // menu text stays as written.
        writeFile(folder + "/l.xml", document(keyboardXml("R", "pics/./remote.svg", keyXml("k"))));
        QVERIFY(loadUser(folder, "l.xml"));
        QVERIFY(only());
        QCOMPARE(only()->getName(), QDir(folder).absoluteFilePath("pics/remote.svg") + "_R");
        QCOMPARE(only()->getMenu(), QString("Menu R"));
    }

    // Each row names a place outside the layout's folder by a different route. The link row looks
    // contained when read as text, so it is refused only if links are resolved.
    void picturesOutsideTheFolderAreRefused_data() {
        QTest::addColumn<QString>("image");
        QTest::newRow("resource picture") << ":/images/us101.svg";
        QTest::newRow("parent folder step") << "../outside.svg";
        QTest::newRow("absolute path outside") << tmp.filePath("outside.svg");
        QTest::newRow("link inside pointing outside") << "link/outside.svg";
    }
    void picturesOutsideTheFolderAreRefused() {
        QFETCH(QString, image);
        const QString folder = tmp.filePath("contained");
        // The outside picture really exists, so the file rows are refused for where it lies and
        // not because it is missing.
        writeTestPicture(tmp.filePath("outside.svg"), {"k"});
        writeTestPicture(folder + "/inside.svg", {"k"});
        // The folder outlives a data row, so on later rows this call fails on the existing link
        // and the first one keeps serving.
        QFile::link(tmp.path(), folder + "/link");
        writeFile(folder + "/l.xml", document(keyboardXml("Bad", image, keyXml("k")) +
                                              keyboardXml("Good", "inside.svg", keyXml("k"))));
        // A refused picture costs only its own keyboard: the load still returns true, opens no box
        // and keeps "Good".
        QVERIFY(loadUser(folder, "l.xml"));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first()->getName(), QDir(folder).absoluteFilePath("inside.svg") + "_Good");
        QCOMPARE(list.first()->getKeys().size(), 1);
        QVERIFY(driver->boxes().isEmpty());
    }

    void invalidFilesDrawValidationBoxes_data() {
        QTest::addColumn<QString>("content");
        // The first 120 characters end inside the key's name attribute: 22 for the XML
        // declaration, 12 for the root tag, 74 for the keyboard tag and 12 for <key name="k.
        QTest::newRow("malformed") << document(keyboardXml("R", "p.svg", keyXml("k"))).left(120);
        // The type is case sensitive for the schema. Without the validator the same value loads,
        // see parserConversions().
        QTest::newRow("type Normal") << document(keyboardXml("R", "p.svg", keyXml("k"), "Normal"));
        QTest::newRow("usb 300") << document(keyboardXml("R", "p.svg", keyXml("k", "usb=\"300\"")));
    }
    void invalidFilesDrawValidationBoxes() {
        QFETCH(QString, content);
        const QString folder = tmp.filePath("invalid");
        writeTestPicture(folder + "/p.svg", {"k"});
        writeFile(folder + "/l.xml", content);
        QVERIFY(!loadUser(folder, "l.xml"));
        QVERIFY(list.isEmpty());
        QVERIFY(!driver->boxes().isEmpty());
        // The folder is escaped because a temporary path may hold characters with a meaning in a
        // regular expression.
        const QRegularExpression format("^Error parsing file://" + QRegularExpression::escape(folder) +
                                        "/l\\.xml at line: \\d+ column: \\d+\\.$");
        // One bad file may draw several boxes, so the number is left open and every box has to
        // match.
        for (const SeenBox &box : driver->boxes()) {
            QVERIFY2(format.match(box.text).hasMatch(), qPrintable(box.text));
            QVERIFY(!box.informative.isEmpty());
            QCOMPARE(box.buttons, QStringList{"OK"});
            QVERIFY(box.hasIconPixmap);
        }
    }

    void singleKeyboardRootLoads() {
        const QString folder = tmp.filePath("single");
        writeTestPicture(folder + "/p.svg", {"k", "j"});
        // Here the keyboard is itself the root, without the <keyboards> element around it, and it
        // still passes the validator.
        writeFile(folder + "/l.xml", "<?xml version=\"1.0\"?>\n" +
                                         keyboardXml("R", "p.svg", keyXml("k") + keyXml("j"), "sequenced"));
        QVERIFY(loadUser(folder, "l.xml"));
        QVERIFY(only());
        QCOMPARE(only()->getKeys().size(), 2);
        QVERIFY(only()->isSequenced());
    }

    void unreadableFileIsSkippedSilently() {
        QDir base(tmp.path());
        // A file that cannot be opened returns false just like a parse error, but without a box.
        QVERIFY(!LoadKeyboardXml("missing.xml", nullptr, &base, &list));
        QVERIFY(list.isEmpty());
        QVERIFY(driver->boxes().isEmpty());
    }

    // Without the validator the parser's own rules apply.
    void parserConversions() {
        const QString folder = tmp.filePath("lenient");
        writeTestPicture(folder + "/p.svg", {"m", "n", "x"});
        // Keyboard A collects the bad values: an unknown type, a valign above 1, a modifier flag
        // of "2", a usb value that is no number and a key with an empty tooltip. B has an empty
        // valign, and C is the valid control.
        writeFile(folder + "/l.xml",
                  document(keyboardXml("A", "p.svg", keyXml("m", "ismodifier=\"2\" modifier=\"0x02\"") +
                                                         keyXml("n", "usb=\"abc\" sequence=\"3\"") +
                                                         "<key name=\"x\" tooltip=\"\" dark=\"x_g\" highlight=\"x_h\"/>",
                                       "Normal", "1.5") +
                           keyboardXml("B", "p.svg", keyXml("m"), "sequenced", "") +
                           keyboardXml("C", "p.svg", keyXml("m"), "normal", "0.25")));
        QVERIFY(loadUser(folder, "l.xml", false));
        QCOMPARE(list.size(), 3);
        GraphicsKeyboard *a = list[0];
        QVERIFY(!a->isSequenced());
        // 1.5 lies outside 0 to 1 and falls back to 0.5, as the empty value of B does; 0.25 of C
        // is kept.
        QCOMPARE(a->getVerticalAlign(), 0.5);
        // Three keys were written; x is dropped for its empty tooltip.
        QCOMPARE(a->getKeys().size(), 2);
        // The flag and the modifier byte are read independently: "2" does not count as true, yet
        // 0x02 is stored.
        QVERIFY(!a->getKeys()[0]->isModifier());
        QCOMPARE(a->getKeys()[0]->getModifier(), 2);
        QCOMPARE(a->getKeys()[1]->getUsbKey(), 0);
        QCOMPARE(a->getKeys()[1]->getSequence(), 3);
        QVERIFY(list[1]->isSequenced());
        QCOMPARE(list[1]->getVerticalAlign(), 0.5);
        QCOMPARE(list[2]->getVerticalAlign(), 0.25);
        QVERIFY(driver->boxes().isEmpty());
    }

    void fatalErrorKeepsEarlierControllersAndListsEveryLine() {
        const QString folder = tmp.filePath("fatal");
        writeTestPicture(folder + "/p.svg", {"k"});
        const QString text = document(keyboardXml("One", "p.svg", keyXml("k", "reportid=\"1\"")) +
                                      keyboardXml("Two", "p.svg", keyXml("k"), "odd") +
                                      "<keyboard name=\"Three\" menu=\"x\" image=\"p.svg\" <broken>\n"
                                      "<key name=\"k\"/>\n</keyboard>\n");
        writeFile(folder + "/l.xml", text);
        QVERIFY(!loadUser(folder, "l.xml", false));
        // One and Two were complete before the error and stay in the list although the load
        // returns false. A caller must therefore not take false to mean an empty list.
        QCOMPARE(list.size(), 2);
        QCOMPARE(driver->boxes().size(), 1);
        const SeenBox box = driver->boxes().first();
        QCOMPARE(box.text, "Error parsing " + QDir(folder).filePath("l.xml") + ".");
        QCOMPARE(box.buttons, QStringList{"OK"});
        const QString p = QDir(folder).absoluteFilePath("p.svg");
        const QStringList lines = box.detailed.split('\n');
        // Three messages, each ended by a newline, split into four parts, the last one empty.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QString("WARNING: attribute reportid ignored."));
        // The message carries the name after renaming, with the picture path in front.
        QCOMPARE(lines[1], "WARNING: keyboard " + p + "_Two should have type of normal or sequenced.");
        QVERIFY2(lines[2].startsWith("ERROR: Parsing line 5 column "), qPrintable(lines[2]));
        QCOMPARE(lines[3], QString());
    }

    void messagesOfRefusedKeysAndControllers() {
        const QString folder = tmp.filePath("refused");
        writeTestPicture(folder + "/p.svg", {"k"});
        // The stray tag after the root element makes the parse fail, which opens the box whose
        // details hold the earlier messages.
        writeFile(folder + "/l.xml",
                  document("<keyboard name=\"N\" menu=\"m\" type=\"normal\" valign=\"2\" extra=\"1\">" +
                           keyXml("k") + "</keyboard>\n" +
                           keyboardXml("R", "p.svg", "<key name=\"k\" dark=\"k_g\" highlight=\"k_h\"/>")) +
                      "<oops>");
        QVERIFY(!loadUser(folder, "l.xml", false));
        QCOMPARE(list.size(), 1);
        // R survives without keys: its only key lacks a tooltip, and losing a key does not refuse
        // the keyboard.
        QVERIFY(list.first()->getKeys().isEmpty());
        // Without an image the picture path is the folder itself, which
        // does not lie inside the folder.
        const QString n = QDir(folder).absolutePath() + "_N";
        const QStringList lines = driver->boxes().first().detailed.split('\n');
        // Only the first four lines are compared, in document order; the text of the parse error
        // that follows is left open.
        QCOMPARE(lines.mid(0, 4),
                 (QStringList{"WARNING: attribute extra ignored.",
                              "WARNING: keyboard " + n + " has invalid value. Should be a decimal in range 0 to 1 "
                                                         "(inclusive).",
                              "ERROR: keyboard " + n + " missing critical attribute.",
                              "ERROR: key k missing required attributes and is ignored."}));
    }
};

VYREL_GUI_TEST_MAIN(TestLayoutLoading)
#include "test_layout_loading.moc"
