// The layout schema: the built-in layouts validate, and small malformed
// files are refused, by QtXmlPatterns and by xmllint alike.
#include <QAbstractMessageHandler>
#include <QFile>
#include <QProcess>
#include <QUrl>
#include <QXmlSchema>
#include <QXmlSchemaValidator>

#include <gtest/gtest.h>

#include "resource_reader.h"
#include "temp_dir.h"

namespace {

// Every document is put to two validators against one schema: Qt's, in process, and the xmllint
// program, which reads from disk and so needs its own copy of the schema in a temporary directory.
// SetUp loads the schema and writes that copy before either helper can run. Qt's messages gather
// in one collector shared by loading and validating, and are printed only when a check fails. The
// parameterised test repeats the pair for each row of a fixture table.
class MessageCollector : public QAbstractMessageHandler {
public:
    QStringList messages;

protected:
    void handleMessage(QtMsgType, const QString &description, const QUrl &, const QSourceLocation &) override {
        messages << description;
    }
};

// A short write counts as failure, like a failed open. The file is closed on return, so xmllint
// can read all of it.
bool writeFile(const std::string &path, const QByteArray &data) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

class LayoutSchema : public ::testing::Test {
protected:
    void SetUp() override {
        const QByteArray xsd = readResource(":/keyboards/keyboards.xsd");
        ASSERT_FALSE(xsd.isEmpty());
        // Set before load, so that errors in the schema itself are there for the isValid check to
        // print.
        schema_.setMessageHandler(&messages_);
        ASSERT_TRUE(schema_.load(xsd, QUrl("qrc:/keyboards/keyboards.xsd")));
        ASSERT_TRUE(schema_.isValid()) << messages_.messages.join('\n').toStdString();
        ASSERT_TRUE(writeFile(schemaFile(), xsd));
    }

    bool qtValidates(const QByteArray &document) {
        QXmlSchemaValidator validator(schema_);
        validator.setMessageHandler(&messages_);
        return validator.validate(document);
    }

    // Runs xmllint; returns its exit code and keeps its diagnostics.
    int xmllint(const std::string &file, QString *diagnostics) {
        QProcess process;
        process.start(XMLLINT, {"--noout", "--schema", QString::fromStdString(schemaFile()),
                                QString::fromStdString(file)});
        // False when xmllint never started or ran past 30 seconds. The -1 matches neither 0 nor 3,
        // the codes the tests expect, so a missing program fails them.
        if (!process.waitForFinished(30000))
            return -1;
        *diagnostics = QString::fromLocal8Bit(process.readAllStandardError());
        return process.exitCode();
    }

    std::string schemaFile() const { return dir_.file("keyboards.xsd"); }

    TempDir dir_;
    MessageCollector messages_;
    // Declared after messages_ and so destroyed before it: the schema holds a pointer to the
    // collector.
    QXmlSchema schema_;
};

TEST_F(LayoutSchema, BuiltInLayoutsValidate) {
    const QByteArray layouts = readResource(":/keyboards/default.xml");
    ASSERT_FALSE(layouts.isEmpty());
    EXPECT_TRUE(qtValidates(layouts)) << messages_.messages.join('\n').toStdString();

    ASSERT_TRUE(writeFile(dir_.file("default.xml"), layouts));
    QString diagnostics;
    EXPECT_EQ(0, xmllint(dir_.file("default.xml"), &diagnostics)) << diagnostics.toStdString();
}

struct FixtureCase {
    const char *file;
    bool valid;
    const char *reason;  // part of xmllint's message for a refused file
};

// GoogleTest finds this by argument lookup, so it stays in the namespace of FixtureCase.
void PrintTo(const FixtureCase &c, std::ostream *os) { *os << c.file; }

class LayoutSchemaFixture : public LayoutSchema, public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(LayoutSchemaFixture, ValidatorsAgreeWithExpectation) {
    const FixtureCase &c = GetParam();
    const std::string path = std::string(LAYOUT_FIXTURES) + "/" + c.file;
    const QByteArray document = readResource(QString::fromStdString(path));
    // Qt would refuse empty input too, which would pass for the expected refusal in an invalid
    // row.
    ASSERT_FALSE(document.isEmpty()) << path;

    EXPECT_EQ(c.valid, qtValidates(document)) << messages_.messages.join('\n').toStdString();

    QString diagnostics;
    // 3 is xmllint's code for a document that fails validation; one that cannot be parsed gives
    // another code and fails here.
    EXPECT_EQ(c.valid ? 0 : 3, xmllint(path, &diagnostics)) << diagnostics.toStdString();
    if (!c.valid) {
        // Ties the refusal to the intended fault: usb-negative.xml must be refused over '-1', not
        // over some other slip.
        EXPECT_TRUE(diagnostics.contains(c.reason)) << diagnostics.toStdString();
    }
}

const FixtureCase kFixtures[] = {
    {"single-keyboard-root.xml", true, ""},
    {"reportid-attribute.xml", true, ""},
    {"hex-and-decimal-bytes.xml", true, ""},
    {"keys-without-sequence.xml", true, ""},
    {"usb-decimal-300.xml", false, "'300'"},
    {"usb-upper-case-0X.xml", false, "'0X10'"},
    {"usb-negative.xml", false, "'-1'"},
    {"modifier-five-hex-digits.xml", false, "'0x10000'"},
    {"duplicate-key-name.xml", false, "uniqueKeyName"},
    {"duplicate-dark-id.xml", false, "uniqueKeyDark"},
    {"duplicate-highlight-id.xml", false, "uniqueKeyHighlight"},
    {"duplicate-sequence.xml", false, "uniqueKeySequence"},
    {"duplicate-keyboard-name.xml", false, "uniqueKeyboardName"},
    {"single-keyboard-duplicate-name.xml", false, "uniqueKeyName"},
    {"unknown-key-attribute.xml", false, "'colour'"},
    {"unknown-keyboard-attribute.xml", false, "'author'"},
    {"unknown-keyboard-type.xml", false, "'Normal'"},
    {"valign-above-one.xml", false, "'1.5'"},
    {"ismodifier-two.xml", false, "'2'"},
    {"empty-key-name.xml", false, "minLength"},
    {"missing-tooltip.xml", false, "'tooltip'"},
    {"keyboard-without-keys.xml", false, "Missing child"},
    {"sequence-negative.xml", false, "'-1'"},
};

// Test names may hold only letters, digits and underscores, and must differ. The last four
// characters, ".xml", are cut: "usb-upper-case-0X.xml" becomes "usb_upper_case_0X".
std::string fixtureName(const ::testing::TestParamInfo<FixtureCase> &info) {
    std::string name = info.param.file;
    name = name.substr(0, name.size() - 4);
    for (char &c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, LayoutSchemaFixture, ::testing::ValuesIn(kFixtures), fixtureName);

}  // namespace
