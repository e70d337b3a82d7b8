#pragma once

#include <QLatin1StringView>

// The statuses a table and an order line can have, and the sets of line statuses that the
// bill, the lists and the tickets use. Every query and every check takes them from here.

enum class TDeskStat { Free = 0, Occupied = 1 };

enum class TLineStat { Waiting = 0, Served = 3, Returned = 7, Deleted = 8 };

// Billable: counts in the bill (waiting to be made up to served, 0–6).
constexpr bool isBillable(int stat) { return stat >= 0 && stat <= 6; }
// Shown (live): listed in the table service window, the ordering window and the tickets, billable
// or returned (0–7); a deleted line (8) is kept only for the record.
constexpr bool isShown(int stat) { return stat >= 0 && stat <= 7; }

// The same sets as SQL conditions on qor_orders_detail.stat.
inline constexpr QLatin1StringView kBillableStatSql("stat IN (0,1,2,3,4,5,6)");
inline constexpr QLatin1StringView kShownStatSql("stat IN (0,1,2,3,4,5,6,7)");
