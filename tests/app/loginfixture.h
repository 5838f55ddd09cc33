#pragma once
// What the tests of users, rights, the login and the settings keys share: a database of their
// own and small file helpers.

#include <QDir>
#include <QFile>
#include <QtTest>
#include <optional>

#include "app/login.h"
#include "app/settingsform.h"
#include "doubles/dbfixture.h"
#include "platform/errors.h"
#include "platform/inifile.h"
#include "platform/password.h"

using namespace vodrel;
using vodrel::testing::DbFixture;

namespace loginfixture {

const QString kNoFile = QStringLiteral("<no file>");

bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace loginfixture

using namespace loginfixture;
