#pragma once

#include "printing/tickets.h"

// The shop the printing tests print for: a name, a title, an address and a telephone.
inline TTicketSettings exampleShop()
{
    TTicketSettings s;
    s.shopname = QStringLiteral("老王饭店");
    s.title = QStringLiteral("结账单");
    s.zwhmc = QStringLiteral("桌位号：");
    s.address = QStringLiteral("幸福路1号");
    s.tel = QStringLiteral("0571-1234");
    return s;
}
