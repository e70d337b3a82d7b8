/*
 * Queues one change signal per subject with the connection's AfterCommit; the key, such as "desk5"
 * or "orders", merges repeats, so a unit that touches desk 5 twice signals once.
 */
#include "data/announce.h"

#include "common/change_notifier.h"
#include "data/database.h"

#include <QString>

namespace announce {

void Desk(TDatabase &db, int deskId)
{
    db.AfterCommit(QStringLiteral("desk%1").arg(deskId), [deskId] { emit TChangeNotifier::program().deskChanged(deskId); });
}

void Catalogue(TDatabase &db)
{
    db.AfterCommit(QStringLiteral("catalogue"), [] { emit TChangeNotifier::program().catalogueChanged(); });
}

void Orders(TDatabase &db)
{
    db.AfterCommit(QStringLiteral("orders"), [] { emit TChangeNotifier::program().ordersChanged(); });
}

} // namespace announce
