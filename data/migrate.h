#pragma once

#include <QList>
#include <QString>

#include <functional>

class TDatabase;
class TPostgresClient;

// 迁移到服务器数据库: the embedded qorpos.db copied into an empty PostgreSQL database — every table
// of the program, every row with its id, the id sequences set past the largest id — in one
// transaction on the server, then checked table by table (rows, sum of ids, sum of amounts).

struct TMigratedTable {
    QString table;
    qint64 rows = 0;
};

namespace migrate {

// Raises EDatabaseError with the reason; the server database is then left as it was (empty).
QList<TMigratedTable> ToServer(TDatabase &from, TPostgresClient &to, const std::function<void(const QString &table, qint64 rows)> &progress = {});

} // namespace migrate
