#pragma once

#include <QString>

// The version this build is, compared as texts with what the maker's web API publishes.
extern const QString kVersion;    // "251111"
extern const QString kSubversion; // "02"

// Where the program asks and downloads: config.ini, section "Online". With no API address no
// request is made at all.
struct TOnlineSettings {
    QString apihost;
    QString downhost;
    QString publisherkey;
};
TOnlineSettings LoadOnlineSettings();

// What the last update-check reply said.
struct TUpdateInfo {
    bool answered = false; // the reply named "version" and was a JSON object
    QString version, subversion, upstr, downupdateurl, updateversion, helpurl;
    int isupdate = 0;
    int isupupdate = 0;
};
extern TUpdateInfo updateinfo;

QString UpdateRequestUrl(const QString &apihost, const QString &deviceid, const QString *isbd = nullptr);
TUpdateInfo ParseUpdateReply(const QString &reply);
bool UpdateOffered(const TUpdateInfo &info); // another version, and the reply asks to offer it

// "版本比对": the verdict and the whole text of the box.
QString VersionVerdict(const QString &version, const QString &subversion);
QString VersionReport(const QString &reply);

// The marker text sent with "版本比对": the trimmed content of isbd.txt, or "0".
QString getisbd();

// The device identifier: the machine id as a GUID, else a hardware address.
QString getdiskid();
QString getmac();

// The progress notice of a download.
QString ProgressText(const QString &title, qint64 received, qint64 total);
