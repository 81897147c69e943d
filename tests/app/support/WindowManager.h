// A window manager (openbox) on the test's X server, ended (and waited
// for) with the object; its settings in a home folder of the test's own.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace apptest {

class TWindowManager {
public:
    explicit TWindowManager(const QString& Home) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), Home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Home + QStringLiteral("/config"));
        FProcess.setProcessEnvironment(env);
        FProcess.setStandardOutputFile(QProcess::nullDevice());
        FProcess.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    }
    ~TWindowManager() {
        if (FProcess.state() == QProcess::NotRunning) return;
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000)) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
    TWindowManager(const TWindowManager&) = delete;
    TWindowManager& operator=(const TWindowManager&) = delete;
    bool Started() { return FProcess.waitForStarted(5000); }

private:
    QProcess FProcess;
};

}  // namespace apptest
