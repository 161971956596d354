// The program runs once per user: a second start exits 0 without touching
// the running instance's log file; the lock of a killed instance is broken.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "qtest/gui_test.h"

// Runs copies of the real program as separate processes that share one temporary application
// directory and one runtime directory. The setup must come first, as it creates both directories,
// the program copy and its settings. The test then tells the instances apart by their exit state
// and by what the shared log file holds.
class TestSingleInstance : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString program;
    QString log;

    // The environment is set before the start, since a running process does not take it over. The
    // receiver variable is removed so that a value set by the caller cannot change the run.
    QProcess *start() {
        auto *p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", tmp.filePath("runtime"));
        env.remove("VYREL_VIRTUAL_RECEIVER");
        p->setProcessEnvironment(env);
        p->start(program, QStringList());
        return p;
    }
    // Gives an empty string while the file cannot be opened, so a wait on its content simply tries
    // again.
    QString logText() {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

  private slots:
    void initTestCase() {
        QDir(tmp.path()).mkdir("app");
        QDir(tmp.path()).mkdir("runtime");
        QFile::setPermissions(tmp.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        program = tmp.filePath("app/vyrel-gui-virtual");
        // QFile::copy keeps the permissions, so the copy can be executed.
        QVERIFY(QFile::copy(GUI_PROGRAM, program));
        // The local file object flushes and closes at the end of this function, before any
        // instance is started.
        QFile ini(tmp.filePath("app/vyrel.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[logging]\nloglevel=4\nlogtofile=true\nappend=false\n");
        log = tmp.filePath("app/vyrel_log.txt");
    }

    void secondStartLeavesTheFirstAlone() {
        QProcess *first = start();
        QVERIFY(first->waitForStarted());
        QTRY_VERIFY(logText().contains("START OF MAIN"));
        const QString before = logText();

        QProcess *second = start();
        QVERIFY(second->waitForFinished(kGuiWaitMs));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        // The first instance may go on logging, so its earlier text must still be the beginning,
        // not the whole.
        QVERIFY(logText().startsWith(before));
        QCOMPARE(logText().count("START OF MAIN"), 1);
        QCOMPARE(first->state(), QProcess::Running);

        // A killed instance leaves its lock behind; the next start breaks it.
        first->kill();
        QVERIFY(first->waitForFinished());
        QProcess *third = start();
        QVERIFY(third->waitForStarted());
        // Here the timeout is the success: an instance that found the lock held would have exited
        // by itself within this time.
        QVERIFY(!third->waitForFinished(1500));
        QTRY_VERIFY(logText().contains("START OF MAIN"));
        third->kill();
        third->waitForFinished();
    }
};

VYREL_GUI_TEST_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
