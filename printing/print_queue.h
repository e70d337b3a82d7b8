#pragma once

#include "platform/raw_printer.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QThread;

// Raw receipt printers are written to off the window's thread: a queue of its own (a thread) for
// each printer and kind of job, its jobs in turn, so a printer that hangs holds only its own
// queue. What became of a job comes back on the thread that sent it.
class TRawPrintQueues : public QObject {
    Q_OBJECT
public:
    explicit TRawPrintQueues(QObject *parent = nullptr);
    ~TRawPrintQueues() override; // the jobs under way finish (each is bounded) before it goes

    // `done` runs on this object's thread once the job is through, unless `context` has gone.
    void send(const QString &address, const QByteArray &job, TRawJob kind, QObject *context, std::function<void(const TRawSend &)> done,
              int boundMs = 3000);

private:
    struct TQueue {
        QThread *thread = nullptr;
        QObject *worker = nullptr; // lives on the thread
    };
    TQueue &queueFor(const QString &key);
    std::map<QString, TQueue> FQueues;
};
