// vodrel-mkdb: makes the first database of an installation and the month folders that
// recordings go into. The program itself creates neither.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include "core/settings.h"
#include "tools/schema.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vodrel-mkdb"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Makes FOLDER/vodrel.mdb (SQLite 3) with the tables TELEPHONE, guest, "
                       "todaycid, todaycount and username, the first user \"chief\", and the "
                       "month folders wav1 to wav12 in FOLDER. An existing database is never "
                       "overwritten."));
    parser.addHelpOption();
    const QCommandLineOption password(
        QStringLiteral("chief-password"),
        QStringLiteral("Password of the first user \"chief\" (default: empty)."),
        QStringLiteral("TEXT"), QString());
    parser.addOption(password);
    parser.addPositionalArgument(QStringLiteral("FOLDER"),
                                 QStringLiteral("Folder of the database and the recordings."));
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = parser.positionalArguments();
    if (args.size() != 1) {
        err << "vodrel-mkdb: give exactly one FOLDER (see --help).\n";
        return 2;
    }
    const QString folder = QDir::cleanPath(args.first());

    QString error;
    if (!vodrel::CreateDatabase(folder, parser.value(password), &error)) {
        err << "vodrel-mkdb: " << error << "\n";
        return 1;
    }
    out << "Made " << folder << "/" << vodrel::kDatabaseFileName
        << " with the tables TELEPHONE, guest, todaycid, todaycount, username"
        << " and the user \"chief\".\n";

    QStringList made;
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
