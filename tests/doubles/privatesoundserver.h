#pragma once
// A private PulseAudio server with one null sink as its default output, for the tests and
// benchmarks that play through the real sound output. It runs from a short temporary folder
// (its socket path must stay short) and ends with this object. Start it before the first
// sound object: the sound library connects once per process.

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

namespace vodrel::testing {

class PrivateSoundServer {
public:
    PrivateSoundServer() = default;
    ~PrivateSoundServer() { Stop(); }
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    static bool Installed() { return !Program().isEmpty(); }

    // Starts the server and points this process's sound library at it. Returns an empty text,
    // or why it could not start.
    QString Start() {
        if (!Installed())
            return QStringLiteral("pulseaudio is not installed");
        if (!dir_.isValid())
            return QStringLiteral("no temporary folder");
        const QString runtime = dir_.filePath(QStringLiteral("run"));
        const QString home = dir_.filePath(QStringLiteral("home"));
        const QString socket = dir_.filePath(QStringLiteral("native"));
        if (!QDir().mkpath(runtime) || !QDir().mkpath(home))
            return QStringLiteral("cannot make the server's folders");
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
        QFile script(dir_.filePath(QStringLiteral("server.pa")));
        if (!script.open(QIODevice::WriteOnly))
            return script.errorString();
        script.write(
            "load-module module-null-sink sink_name=silent\n"
            "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
            QFile::encodeName(socket) +
            "\n"
            "set-default-sink silent\n");
        script.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("HOME"), home);
        env.remove(QStringLiteral("PULSE_SERVER"));
        server_.setProcessEnvironment(env);
        server_.setProcessChannelMode(QProcess::MergedChannels);
        // As root it warns that it is meant for the system mode, and runs.
        server_.start(
            Program(),
            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
             QStringLiteral("--system=false"), QStringLiteral("--exit-idle-time=-1"),
             QStringLiteral("--use-pid-file=false"), QStringLiteral("-F"), script.fileName()});
        if (!server_.waitForStarted())
            return server_.errorString();
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(socket) && server_.state() == QProcess::Running &&
               waited.elapsed() < 15000) {
            QCoreApplication::processEvents();
            QThread::msleep(50);
        }
        if (!QFile::exists(socket))
            return QString::fromLocal8Bit(server_.readAll());
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(socket));
        return {};
    }

    void Stop() {
        if (server_.state() == QProcess::NotRunning)
            return;
        server_.terminate();
        if (!server_.waitForFinished(5000))
            server_.kill();
        server_.waitForFinished(2000);
    }

    // A folder for the recordings the test plays.
    QString FilePath(const QString& name) const { return dir_.filePath(name); }

private:
    static QString Program() {
        return QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    }

    QTemporaryDir dir_{QStringLiteral("/tmp/vodrel-pulse-XXXXXX")};
    QProcess server_;
};

}  // namespace vodrel::testing
