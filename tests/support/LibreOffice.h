// LibreOffice (Writer, headless) as the independent reader and writer of
// the files we write for word processors: one conversion a call, in a run
// that shares nothing with the machine or with another test.
//
// - Its own profile, home and temporary folder under the caller's folder,
//   and an environment of its own: the sanitizers' variables, the toolkit's
//   platform and the display of the test process are not LibreOffice's,
//   and nothing of the machine's user (profile, desktop settings, locale)
//   reaches it.
// - Its own cache of the installation's shared extensions too. Run as root
//   (as make test runs on CI), LibreOffice writes that cache at every start
//   where the installation keeps it, one folder of the machine
//   (/var/spool/libreoffice/uno_packages/cache on Debian), even with a
//   private profile: two starts at once, of two tests or of two test runs,
//   wrote into one folder. A start that reads what another is writing
//   there ends in an exception LibreOffice does not catch
//   (WrappedTargetRuntimeException, abort).
// - A first start in a fresh profile takes seconds, and minutes on a busy
//   machine: the limit is generous, and ctest runs the tests that start it
//   one at a time (RESOURCE_LOCK libreoffice: every test whose name holds
//   "LibreOffice", see voz_test_lock in cmake/Voz.cmake).
// - Its launcher forks the office process itself and waits for it, so the
//   run gets a process group of its own, killed whole at the time limit: no
//   office process outlives the test or writes into its deleted folder.
// - "LibreOffice did not convert" (its exit status and everything it
//   printed) is a failure of its own, told apart from "the text differs".
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace testsupport {

class LibreOffice {
public:
    // The launcher on PATH, empty when LibreOffice is not installed.
    static QString Program() {
        QString program = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (program.isEmpty()) program = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
        return program;
    }

    // Work: a folder of the test's own; the profile, home and temporary
    // folder live under it (one profile serves all the calls of one test).
    explicit LibreOffice(const QString& Work) : FWork(Work) {}

    // Converts Input to the filter Target ("txt:Text (encoded):UTF8",
    // "rtf") into OutDir; Output gets the converted file's path.
    ::testing::AssertionResult Convert(const QString& Input, const QString& Target, const QString& OutDir,
                                       QString& Output) const {
        const QString program = Program();
        if (program.isEmpty()) return ::testing::AssertionFailure() << "LibreOffice is not installed";
        const QString home = FWork + QStringLiteral("/office-home");
        const QString tmp = FWork + QStringLiteral("/office-tmp");
        for (const QString& dir : {home, tmp, OutDir})
            if (!QDir().mkpath(dir)) return ::testing::AssertionFailure() << "cannot make " << dir.toStdString();

        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH", QStringLiteral("/usr/bin:/bin")));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("TMPDIR"), tmp);
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(FWork);
        p.setStandardInputFile(QProcess::nullDevice());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setChildProcessModifier([] { setsid(); });
        const QStringList args = {
            QStringLiteral("-env:UserInstallation=") +
                QUrl::fromLocalFile(FWork + QStringLiteral("/office-profile")).toString(),
            QStringLiteral("-env:UNO_SHARED_PACKAGES_CACHE=") +
                QUrl::fromLocalFile(FWork + QStringLiteral("/office-shared-extensions")).toString(),
            QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nologo"),
            QStringLiteral("--convert-to"), Target, QStringLiteral("--outdir"), OutDir, Input};
        p.start(program, args);
        if (!p.waitForStarted(60000))
            return ::testing::AssertionFailure() << "LibreOffice did not start: " << p.errorString().toStdString();
        const bool finished = p.waitForFinished(kLimitMs);
        if (!finished) {
            // The launcher is not reaped yet, so its group is still ours.
            kill(-static_cast<pid_t>(p.processId()), SIGKILL);
            p.waitForFinished(10000);
        }
        const std::string printed = p.readAll().toStdString();
        if (!finished)
            return ::testing::AssertionFailure()
                   << "LibreOffice did not finish the conversion within " << kLimitMs / 60000
                   << " minutes; it printed:\n" << printed;
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return ::testing::AssertionFailure()
                   << "LibreOffice did not convert " << Input.toStdString() << ": it "
                   << (p.exitStatus() == QProcess::NormalExit ? "exited with status " : "ended on signal ")
                   << p.exitCode() << "; it printed:\n" << printed;
        Output = QDir(OutDir).filePath(QFileInfo(Input).completeBaseName() + u'.' + Target.section(u':', 0, 0));
        if (!QFileInfo::exists(Output))
            return ::testing::AssertionFailure()
                   << "LibreOffice exited normally but wrote no " << Output.toStdString() << "; it printed:\n"
                   << printed;
        return ::testing::AssertionSuccess();
    }

private:
    // A first start on a machine busy with a parallel test run.
    static constexpr int kLimitMs = 5 * 60 * 1000;

    QString FWork;
};

}  // namespace testsupport
