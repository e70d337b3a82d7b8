#include "printing/print_queue.h"

#include <QThread>

TRawPrintQueues::TRawPrintQueues(QObject *parent) : QObject(parent)
{
}

TRawPrintQueues::~TRawPrintQueues()
{
    for (auto &[key, q] : FQueues) {
        q.thread->quit(); // after the jobs already queued
        q.thread->wait();
        delete q.worker;
        delete q.thread;
    }
}

TRawPrintQueues::TQueue &TRawPrintQueues::queueFor(const QString &key)
{
    TQueue &q = FQueues[key];
    if (!q.thread) {
        q.thread = new QThread;
        q.thread->setObjectName(QStringLiteral("printer ") + key);
        q.worker = new QObject;
        q.worker->moveToThread(q.thread);
        q.thread->start();
    }
    return q;
}

void TRawPrintQueues::send(const QString &address, const QByteArray &job, TRawJob kind, QObject *context, std::function<void(const TRawSend &)> done,
                           int boundMs)
{
    // On the network the drawer has a queue of its own: it opens while the receipt's printer is
    // still being asked how it is. A device or a serial line is opened by one at a time.
    const bool network = address.trimmed().startsWith(QStringLiteral("escpos://"), Qt::CaseInsensitive);
    TQueue &q = queueFor(address.trimmed() + (kind == TRawJob::Drawer && network ? QStringLiteral("#drawer") : QString()));
    QPointer<QObject> receiver(context ? context : this);
    QPointer<TRawPrintQueues> self(this);
    QMetaObject::invokeMethod(
        q.worker,
        [address, job, kind, boundMs, receiver, self, done = std::move(done)] {
            const TRawSend result = SendRawJob(address, job, kind, boundMs);
            if (!self)
                return;
            QMetaObject::invokeMethod(
                self.data(),
                [receiver, result, done] {
                    if (receiver && done)
                        done(result);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}
