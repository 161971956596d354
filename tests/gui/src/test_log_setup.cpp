// Logging set-up from vyrel.ini: level, DEBUG, the log file and its place.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include "logging.h"
#include "logsetup.h"
#include "qtest/gui_test.h"

// Each test writes a vyrel.ini into a fresh temporary directory, runs log_setup on it with a
// second directory as home and the DEBUG value as an argument, then checks the result, the level
// and the log file. The level and standard error belong to the whole process, so init and cleanup,
// which run around every data row, set the one and save and restore the other. Rows therefore do
// not affect each other.
class TestLogSetup : public QObject {
    Q_OBJECT

    QTemporaryDir *app = nullptr;
    QTemporaryDir *home = nullptr;
    // A duplicate of the original standard error, held while a test may have it redirected.
    int saved_stderr = -1;

    // Ends in a separator, so file names are appended directly.
    QString appDir() const { return app->path() + QDir::separator(); }
    void writeIni(const QString &text) {
        QFile f(appDir() + "vyrel.ini");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }

  private slots:
    void init() {
        app = new QTemporaryDir;
        home = new QTemporaryDir;
        // The "no file" rows expect this 2 back: with no vyrel.ini the level is left alone.
        set_loglevel(2);
        saved_stderr = dup(STDERR_FILENO);
    }
    void cleanup() {
        // Flushed before the switch, so buffered text goes where it was written to and not to the
        // restored stream.
        fflush(stderr);
        dup2(saved_stderr, STDERR_FILENO);
        close(saved_stderr);
        // Deleting the object removes the directory and its files, once standard error no longer
        // points into it.
        delete app;
        delete home;
        set_loglevel(2);
    }

    void levels_data() {
        QTest::addColumn<QString>("ini"); // empty: no file
        QTest::addColumn<QByteArray>("debug");
        QTest::addColumn<bool>("debugSet");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("result");
        QTest::newRow("no file") << QString() << QByteArray() << false << 2 << -1;
        QTest::newRow("no file, DEBUG ignored") << QString() << QByteArray("true") << true << 2 << -1;
        // Once the file exists, a missing loglevel means 0, not the earlier 2.
        QTest::newRow("section only") << "[logging]\n" << QByteArray() << false << 0 << 0;
        QTest::newRow("loglevel 3") << "[logging]\nloglevel=3\n" << QByteArray() << false << 3 << 0;
        QTest::newRow("loglevel 9 clamps") << "[logging]\nloglevel=9\n" << QByteArray() << false << 5 << 0;
        QTest::newRow("loglevel text") << "[logging]\nloglevel=loud\n" << QByteArray() << false << 0 << 0;
        // Exactly "true" overrides loglevel=1 with 5. The next two rows show that any other value
        // tried gives 2, whether the file says 1 or 4.
        QTest::newRow("DEBUG true") << "[logging]\nloglevel=1\n" << QByteArray("true") << true << 5 << 0;
        QTest::newRow("DEBUG TRUE") << "[logging]\nloglevel=1\n" << QByteArray("TRUE") << true << 2 << 0;
        QTest::newRow("DEBUG 1") << "[logging]\nloglevel=4\n" << QByteArray("1") << true << 2 << 0;
        QTest::newRow("other section") << "[other]\nloglevel=4\n" << QByteArray() << false << 0 << 0;
        QTest::newRow("key case") << "[logging]\nLogLevel=4\n" << QByteArray() << false << 0 << 0;
        // The last of the repeated keys wins: 4, then 1, gives 1.
        QTest::newRow("repeated key") << "[logging]\nloglevel=4\nloglevel=1\n" << QByteArray() << false << 1 << 0;
    }
    void levels() {
        QFETCH(QString, ini);
        QFETCH(QByteArray, debug);
        QFETCH(bool, debugSet);
        QFETCH(int, level);
        QFETCH(int, result);
        // Tests for null, not empty: only the QString() rows go without a file.
        if (!ini.isNull())
            writeIni(ini);
        LogSettings settings;
        // An unset DEBUG is passed as a null pointer, which an empty byte array would not give.
        QCOMPARE(log_setup(settings, appDir(), home->path(), debugSet ? debug.constData() : nullptr), result);
        QCOMPARE(get_loglevel(), level);
        QVERIFY(settings.log_file == nullptr);
    }

    void logFile_data() {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("where"); // "app", "desktop" or "" for none
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("appends");
        QTest::newRow("logtofile true") << "logtofile=true\n" << "app" << "vyrel_log.txt" << false;
        QTest::newRow("logtofile True, named") << "logtofile=True\nfile=x.log\n" << "app" << "x.log" << false;
        // "true" and "True" are accepted, but not "TRUE", so no file is expected.
        QTest::newRow("logtofile TRUE") << "logtofile=TRUE\n" << "" << "" << false;
        QTest::newRow("append") << "logtofile=true\nappend=true\n" << "app" << "vyrel_log.txt" << true;
        QTest::newRow("desktop") << "logtofile=true\ndesktop=True\n" << "desktop" << "vyrel_log.txt" << false;
    }
    void logFile() {
        QFETCH(QString, ini);
        QFETCH(QString, where);
        QFETCH(QString, name);
        QFETCH(bool, appends);
        // The rows hold only the keys after this header. Level 4 lets the LOG_D line through.
        writeIni("[logging]\nloglevel=4\n" + ini);
        QDir(home->path()).mkpath("Desktop");
        const QString folder = where == "desktop" ? home->path() + "/Desktop/" : appDir();
        if (!where.isEmpty()) {
            // Earlier content makes the two modes distinguishable: appending keeps it, otherwise
            // it is gone.
            QFile old(folder + name);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("earlier\n");
        }
        LogSettings settings;
        QCOMPARE(log_setup(settings, appDir(), home->path(), nullptr), 0);
        LOG_D("into the file\n");
        fflush(stderr);
        if (where.isEmpty()) {
            QVERIFY(settings.log_file == nullptr);
            QVERIFY(QDir(appDir()).entryList({"*.txt", "*.log"}).isEmpty());
            return;
        }
        QVERIFY(settings.log_file != nullptr);
        QCOMPARE(settings.log_path, folder + name);
        // Closed before the file is read back.
        log_close(settings);
        QFile log(folder + name);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QCOMPARE(text.startsWith("earlier\n"), appends);
        QVERIFY(text.contains("into the file\n"));
    }

    // A log file that cannot be opened leaves standard error as it was.
    void unopenableLogFileKeepsStderr() {
        writeIni("[logging]\nloglevel=2\nlogtofile=true\ndesktop=true\n");
        LogSettings settings;
        // The home directory does not exist, so the log cannot be opened there, yet the set-up
        // still returns 0.
        QCOMPARE(log_setup(settings, appDir(), home->path() + "/nowhere", nullptr), 0);
        QVERIFY(settings.log_file == nullptr);
        // F_GETFD fails on a closed descriptor, so this shows that standard error is still open.
        QVERIFY(fcntl(STDERR_FILENO, F_GETFD) != -1);
        QCOMPARE(get_loglevel(), 2);
    }
};

VYREL_GUI_TEST_MAIN(TestLogSetup)
#include "test_log_setup.moc"
