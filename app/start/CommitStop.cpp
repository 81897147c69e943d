/*
 * Lets a test stop the process at a chosen step of a database commit. When the environment
 * variable kCommitStopVariable names a file and the database is disk-based, the page manager's
 * write-step callback is hooked. The file holds a step name and an optional count. When that step
 * has occurred that many times, the callback writes "stopped" and the step name back to the file
 * and sends SIGSTOP to its own process.
 */
#include "app/start/CommitStop.h"

#include <signal.h>

#include <QFile>

#include "engine/components/database/VOZDatabase.h"
#include "engine/storage/VOZDiskDatabase.h"
#include "engine/storage/VOZLocalEngine.h"

namespace app {

namespace {

const char* StepName(voz::TVOZWriteStep Step) {
    switch (Step) {
        case voz::TVOZWriteStep::JournalWrite: return "JournalWrite";
        case voz::TVOZWriteStep::JournalSync: return "JournalSync";
        case voz::TVOZWriteStep::HeaderStarted: return "HeaderStarted";
        case voz::TVOZWriteStep::Page: return "Page";
        case voz::TVOZWriteStep::FlushPages: return "FlushPages";
        case voz::TVOZWriteStep::HeaderFinished: return "HeaderFinished";
        case voz::TVOZWriteStep::FlushHeader: return "FlushHeader";
        case voz::TVOZWriteStep::JournalInvalidate: return "JournalInvalidate";
        case voz::TVOZWriteStep::RollBack: return "RollBack";
        case voz::TVOZWriteStep::FileCut: return "FileCut";
        case voz::TVOZWriteStep::FlushMetadata: return "FlushMetadata";
        case voz::TVOZWriteStep::FlushGrowth: return "FlushGrowth";
    }
    // A value outside the listed steps gives "?".
    return "?";
}

}  // namespace

void InstallCommitStop(voz::TVOZDatabase& Database) {
    const QString file = qEnvironmentVariable(kCommitStopVariable);
    if (file.isEmpty() || !Database.Handle()) return;
    auto* data = dynamic_cast<voz::TVOZDiskDatabaseData*>(Database.Handle()->DatabaseData());
    if (!data || !data->DiskPageManager()) return;
    // The step asked for and how many of it are still to come; 0: not armed.
    data->DiskPageManager()->OnWriteStep = [file, wanted = QByteArray(), left = 0](voz::TVOZWriteStep Step) mutable {
        if (left == 0) {
            QFile order(file);
            if (!order.open(QIODevice::ReadOnly)) return;
            const QList<QByteArray> words = order.readAll().simplified().split(' ');
            // More than two words, a count that is not a number or is not positive, an empty step,
            // or the "stopped" answer itself all leave the hook unarmed.
            bool ok = words.size() <= 2;
            const int n = words.size() == 2 ? words[1].toInt(&ok) : 1;
            if (!ok || n <= 0 || words[0].isEmpty() || words[0] == "stopped") return;
            wanted = words[0];
            left = n;
        }
        // Example: "Page 3" arms left = 3; the first two Page steps bring it to 2 and then 1, and
        // the third brings it to 0 and stops the process; other steps pass untouched.
        if (wanted != StepName(Step) || --left > 0) return;
        QFile answer(file);
        if (answer.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            answer.write(QByteArray("stopped ") + StepName(Step) + '\n');
            answer.close();
        }
        raise(SIGSTOP);
    };
}

}  // namespace app
