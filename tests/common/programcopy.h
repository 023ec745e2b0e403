#pragma once

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

// The real merido copied into a temporary folder of its own, so that it reads and writes the
// merido.ini beside it, started on the X server the test runs under.
class ProgramCopy {
public:
    // Copies the program and writes its settings file; false when either fails.
    bool prepare(const QByteArray& settings) {
        if (!folder_.isValid() || !QFile::copy(QStringLiteral(MERIDO_BINARY), program())) {
            return false;
        }
        QFile ini(settingsPath());
        return ini.open(QIODevice::WriteOnly) && ini.write(settings) == settings.size();
    }

    // The program's error output goes to the test's.
    bool start(QProcess& process, const QStringList& arguments = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program(), arguments);
        return process.waitForStarted();
    }

    QString program() const { return folder_.filePath("merido"); }
    QString settingsPath() const { return folder_.filePath("merido.ini"); }

private:
    QTemporaryDir folder_;
};
