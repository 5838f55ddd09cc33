// vodrel-mkdb: makes the first database of an installation and the month folders that
// recordings go into. The program itself creates neither.

#include <termios.h>
#include <unistd.h>
#include <cerrno>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include "core/schema.h"
#include "core/settings.h"
#include "platform/errors.h"
#include "platform/privatefiles.h"

namespace {

// The chief's password from standard input: one line, its line break removed. From a terminal
// the typing is not echoed. False when the input ends before any text.
bool ReadPasswordLine(QString* password) {
    // Holds the terminal settings from before the prompt, so that echo can be put back exactly as
    // it was.
    termios saved{};
    // Counts as a terminal only when standard input is one and its settings can be read. Piped or
    // redirected input gets no prompt and no change of settings.
    const bool terminal = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        // Only the ECHO flag is cleared. TCSAFLUSH also drops any input that was typed before the
        // prompt appeared.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        // The prompt goes to standard error, so standard output keeps only the "Made" messages.
        QTextStream(stderr) << "Password of \"chief\": " << Qt::flush;
    }
    QByteArray line;
    bool ended = false;  // the line break was read
    for (;;) {
        char c = 0;
        // Reads one byte at a time, so nothing after the line break is taken from standard input.
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        // A read interrupted by a signal is tried again instead of ending the password early.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero means end of input, and any other failure also stops here. Both keep whatever text
        // was read so far.
        if (n != 1) {
            break;
        }
        if (c == '\n') {
            ended = true;
            break;
        }
        line.append(c);
    }
    // Echo is restored before any return. The extra line break stands in for the Enter key, which
    // was not echoed.
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        QTextStream(stderr) << "\n";
    }
    // Removes the carriage return of a Windows line ending, so "abc\r\n" gives "abc".
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    *password = QString::fromLocal8Bit(line);
    // An empty line "\n" still succeeds, with an empty password. "abc" with no line break also
    // succeeds. Input that ends before any byte fails.
    return ended || !line.isEmpty();
}

// FOLDER/vodrel.ini with the settings the program uses when the file lacks them, unless the
// folder has one. False when it cannot be written.
bool WriteSettingsFile(const QString& folder, QTextStream& out, QTextStream& err) {
    const QString path = vodrel::SettingsWritePath(folder);
    try {
        // True means the file was created and false means an existing one was kept. A
        // vodrel::Exception thrown here becomes the message and a false result.
        if (vodrel::WriteFirstSettings(path)) {
            out << "Made " << path << " with the settings the program uses by default.\n";
        } else {
            out << "Kept " << path << " as it is.\n";
        }
    } catch (const vodrel::Exception& e) {
        err << "vodrel-mkdb: " << e.Message() << "\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    // The database holds the users' password hashes, and the month folders the recordings.
    vodrel::KeepNewFilesPrivate();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vodrel-mkdb"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Makes FOLDER/vodrel.mdb (SQLite 3) with the tables TELEPHONE, guest, "
                       "todaycid, todaycount and username, the first user \"chief\", and the "
                       "month folders wav1 to wav12 in FOLDER, and FOLDER/vodrel.ini with the "
                       "settings the program uses when the file lacks them. An existing "
                       "database or settings file is never overwritten."));
    parser.addHelpOption();
    const QCommandLineOption password(
        QStringLiteral("chief-password"),
        QStringLiteral("Password of the first user \"chief\" (default: empty). \"-\" reads it "
                       "from standard input, one line, so that it appears neither in the "
                       "process list nor in the shell history."),
        QStringLiteral("TEXT"), QString());
    parser.addOption(password);
    const QCommandLineOption settingsOnly(
        QStringLiteral("settings-only"),
        QStringLiteral("Only write FOLDER/vodrel.ini when it is missing; no database, no "
                       "folders (for a program folder that has its database already)."));
    parser.addOption(settingsOnly);
    parser.addPositionalArgument(QStringLiteral("FOLDER"),
                                 QStringLiteral("Folder of the database and the recordings."));
    // Handles --help and unknown options by itself and exits there.
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = parser.positionalArguments();
    if (args.size() != 1) {
        err << "vodrel-mkdb: give exactly one FOLDER (see --help).\n";
        // Exit code 2 marks a usage error, and 1 a failure while making files.
        return 2;
    }
    // Turns "/srv/v/" into "/srv/v", so the printed path "folder/vodrel.mdb" has a single slash.
    const QString folder = QDir::cleanPath(args.first());

    // In this mode no password is read, even when --chief-password is given.
    if (parser.isSet(settingsOnly)) {
        return WriteSettingsFile(folder, out, err) ? 0 : 1;
    }

    QString chiefPassword = parser.value(password);
    // Only the exact value "-" switches to standard input, so "-" itself can never be the password
    // given on the command line.
    if (chiefPassword == QStringLiteral("-") && !ReadPasswordLine(&chiefPassword)) {
        err << "vodrel-mkdb: no password line on standard input.\n";
        return 2;
    }

    QString error;
    // The database comes first. Since an existing file is refused, a second run stops here before
    // touching the settings or the folders.
    if (!vodrel::CreateDatabase(folder, chiefPassword, &error)) {
        err << "vodrel-mkdb: " << error << "\n";
        return 1;
    }
    out << "Made " << folder << "/" << vodrel::kDatabaseFileName
        << " with the tables TELEPHONE, guest, todaycid, todaycount, username"
        << " and the user \"chief\".\n";

    // A failure here leaves the new database in place.
    if (!WriteSettingsFile(folder, out, err)) {
        return 1;
    }

    QStringList made;
    // Paths are printed even after a failure, showing which folders were made before the error.
    const bool foldersMade = vodrel::CreateMonthFolders(folder, &made, &error);
    for (const QString& path : made) {
        out << "Made folder " << path << "\n";
    }
    if (!foldersMade) {
        err << "vodrel-mkdb: " << error << "\n";
        return 1;
    }
    return 0;
}
