#pragma once

// One run of a command-line tool, waited for up to a ceiling only a hang
// reaches (or the given time); a run that outlasts it is killed and reads
// as exit code -1.

#include "hang_ceiling.h"

#include <QProcess>
#include <QString>
#include <QStringList>

struct ToolRun {
    int exitCode = -1;
    QStringList lines; // standard output, a line each
    QString errors;    // standard error
};

inline ToolRun Start(const QString& exe, const QStringList& args, int timeoutMs = kHangMs)
{
    QProcess p;
    p.start(exe, args);
    ToolRun r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.lines = QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    r.errors = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}
