#pragma once

#include "web/web_link.h"
#include "web/web_orders.h"
#include "web/web_settings.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <memory>

class QThread;
class QTimer;
class TDatabase;
class TDatabaseWatcher;

// The till's web server: the guests' phones (扫码点餐) and the kitchen screens (厨房显示). It runs on
// a thread of its own with a connection of its own, so a dining room of phones never holds the
// till's windows, and it calls the same services the windows call. Every request's input is
// checked; the pages are the program's own files.
class TWebServer : public QObject
{
    Q_OBJECT
  public:
    explicit TWebServer(const TWebSettings &settings);
    ~TWebServer() override;
    // In the server's thread: the connection opened, listening. False with *error when it cannot.
    bool open(QString *error);
    quint16 port() const { return FPort; }
    TWebReply handle(const TWebRequest &request);

  signals:
    // A guests' order accepted on arrival (自动接单): its lines are for the kitchen's tickets.
    void linesAccepted(int deskId, const QList<int> &lineIds, bool added);

  private:
    struct TStream {
        enum Kind { Kitchen, Table } kind = Kitchen;
        int station = -1; // Kitchen: -1 every station
        int deskId = 0, generation = 0;
        QByteArray last; // what it was last sent
    };
    TWebReply phonePage(const TWebRequest &r);
    TWebReply menu(const TWebRequest &r, int deskId);
    TWebReply table(const TWebRequest &r, int deskId, int generation);
    TWebReply order(const TWebRequest &r, int deskId, int generation);
    TWebReply call(const TWebRequest &r, int deskId);
    TWebReply kitchenPage(const TWebRequest &r);
    TWebReply kitchenLines(const TWebRequest &r);
    TWebReply kitchenServed(const TWebRequest &r);
    TWebReply codesSheet(const TWebRequest &r);
    TWebReply stream(const TWebRequest &r, TStream s);

    bool kitchenAllowed(const TWebRequest &r);
    const QByteArray &signingKey();
    QJsonObject kitchenObject(int station);
    QJsonObject tableObject(int deskId, int generation);
    QJsonObject menuObject();
    QByteArray streamEvent(const TStream &s);
    void changed(); // something was written: the streams are told soon
    void pushChanges();
    void writeOrders(); // the orders that arrived together, in one commit, then each answered

    TWebSettings FSettings;
    std::unique_ptr<TDatabase> FDatabase;
    QObject *FServer = nullptr;
    TDatabaseWatcher *FWatcher = nullptr;
    QTimer *FSoon = nullptr;
    QTimer *FPing = nullptr;
    QHash<quint64, TStream> FStreams;
    struct TQueued {
        quint64 connection = 0;
        weborders::TPricedOrder order;
    };
    QList<TQueued> FQueued;
    QTimer *FWrite = nullptr;
    quint16 FPort = 0;
    QByteArray FMenu; // the menu as last read, its version for the phones
    QByteArray FKey;  // the shop's signing key, read once
};

// The server on its thread, owned by the till's window thread: started when the settings want it,
// stopped with the program.
class TWebService : public QObject
{
    Q_OBJECT
  public:
    explicit TWebService(QObject *parent = nullptr);
    ~TWebService() override;
    // Starts (or starts again) with the settings; false with *error when it cannot listen.
    bool start(const TWebSettings &settings, QString *error);
    void stop();
    bool running() const { return FServer != nullptr; }
    quint16 port() const { return FPort; }
    QString baseUrl() const { return FSettings.baseUrl(FPort); }

  signals:
    void linesAccepted(int deskId, const QList<int> &lineIds, bool added);

  private:
    TWebSettings FSettings;
    QThread *FThread = nullptr;
    TWebServer *FServer = nullptr;
    quint16 FPort = 0;
};
