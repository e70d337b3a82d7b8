#include "data/background_count.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <mutex>
#include <optional>
#include <sqlite3.h>

struct TCountJob {
    std::mutex lock;
    bool cancelled = false;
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

TCountHandle CountElsewhere(const QString &fileName, const QString &sql, const QList<TDbParam> &params, QObject *receiver,
                            std::function<void(qint64)> done)
{
    auto job = std::make_shared<TCountJob>();
    QPointer<QObject> guard(receiver);
    QThreadPool::globalInstance()->start([job, fileName, sql, params, guard, done = std::move(done)] {
        qint64 n = 0;
        try {
            TFileDatabase db(fileName, TFileAccess::ReadOnly);
            {
                const std::lock_guard<std::mutex> held(job->lock);
                if (job->cancelled)
                    return;
                job->running = db.handle();
            }
            std::optional<TQueryResult> t;
            try {
                t.emplace(db.GetTable(sql, params));
            } catch (...) {
                const std::lock_guard<std::mutex> held(job->lock);
                job->running = nullptr;
                throw;
            }
            const std::lock_guard<std::mutex> held(job->lock);
            job->running = nullptr;
            if (job->cancelled || t->RowCount() == 0)
                return;
            n = t->FieldAsInteger(0);
        } catch (const std::exception &) {
            return; // interrupted, or failed: the window counts when it needs the total, and says what failed then
        }
        // Posted to the program's own object, which outlives every window; the receiver is looked
        // for on its own thread, where it could have been deleted meanwhile.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [guard, done, n] {
                    if (guard)
                        done(n);
                },
                Qt::QueuedConnection);
    });
    return TCountHandle(job);
}
