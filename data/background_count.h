#pragma once
// A count that may take a while on a long history (a keyword's matches among a million orders),
// read on a thread of the pool through a read-only connection of its own, so the window that
// asked goes on answering meanwhile.
#include "data/database.h"

#include <QString>

#include <functional>
#include <memory>

struct TCountJob;

// One count under way. Cancelling or dropping it stops the count where it is (a count overtaken
// by another search is not left to compete with it), and its number is then never handed over,
// even one already on its way.
class TCountHandle {
public:
    TCountHandle() = default;
    explicit TCountHandle(std::shared_ptr<TCountJob> job) : FJob(std::move(job)) {}
    TCountHandle(TCountHandle &&) noexcept = default;
    TCountHandle &operator=(TCountHandle &&other) noexcept;
    ~TCountHandle() { cancel(); }
    void cancel();

private:
    std::shared_ptr<TCountJob> FJob;
};

// Counts what `sql` (one row, one column) says on the file and hands the number to `done` on the
// program's main thread, the one that asks (a window's); nothing is handed over when the count
// failed or its handle was cancelled or dropped first.
[[nodiscard]] TCountHandle CountElsewhere(const QString &fileName, const QString &sql, const QList<TDbParam> &params,
                                          std::function<void(qint64)> done);
