#include "data/background_count.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QThreadPool>

#include <mutex>
#include <sqlite3.h>

struct TCountJob {
    std::mutex lock;
    bool cancelled = false;      // set on the main thread, read on both
    sqlite3 *running = nullptr; // the connection while the count runs
};

TCountHandle &TCountHandle::operator=(TCountHandle &&other) noexcept
{
    if (this != &other) {
        cancel();
        FJob = std::move(other.FJob);
    }
    return *this;
}

void TCountHandle::cancel()
{
    if (!FJob)
        return;
    const std::lock_guard<std::mutex> held(FJob->lock);
    FJob->cancelled = true;
    if (FJob->running)
        sqlite3_interrupt(FJob->running);
    FJob.reset();
}

TCountHandle CountElsewhere(const QString &fileName, const QString &sql, const QList<TDbParam> &params,
                            std::function<void(qint64)> done)
{
    auto job = std::make_shared<TCountJob>();
    QThreadPool::globalInstance()->start([job, fileName, sql, params, done = std::move(done)] {
        qint64 n = 0;
        try {
            TFileDatabase db(fileName, TFileAccess::ReadOnly);
            {
                const std::lock_guard<std::mutex> held(job->lock);
                if (job->cancelled)
                    return;
                job->running = db.handle();
            }
            const auto finished = qScopeGuard([&] {
                const std::lock_guard<std::mutex> held(job->lock);
                job->running = nullptr; // before the connection closes
            });
            const TQueryResult t = db.GetTable(sql, params);
            if (t.RowCount() == 0)
                return;
            n = t.FieldAsInteger(0);
        } catch (const std::exception &) {
            return; // interrupted, or failed: the window counts when it needs the total, and says what failed then
        }
        // Posted to the program's own object; whether the count still stands is decided there,
        // on the thread that cancels, so a cancel before delivery always wins.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [job, done, n] {
                    if (!job->cancelled)
                        done(n);
                },
                Qt::QueuedConnection);
    });
    return TCountHandle(job);
}
