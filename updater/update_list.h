#pragma once

#include <QList>
#include <QString>

// One file the updater will download.
struct Tlistdata {
    int id = 0;
    QString nob;        // 01 … 09, 10, 11 …
    QString filename;   // on the download host, below /static/
    QString tofilename; // inside the program folder
    QString size;
    QString size1;      // SizeText of size
    QString uptime;
    QByteArray sha256; // hex, from the list; the file must match it
};

// "%d KB" up to 1000 KB, else "%.2f MB"; kilobytes rounded half to even.
QString SizeText(qint64 bytes);

// The needed files of an update-list reply for the program folder; false when the reply is no list.
// A target that is absolute or steps out of the folder, or that is the settings or the database
// (*.ini, *.db), is never needed.
bool BuildUpdateList(const QString &reply, const QString &programFolder, QList<Tlistdata> &list, qint64 &total);
