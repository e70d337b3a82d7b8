/*
 * Wraps one INI file in QSettings and finds keys whatever their letter case. Reading and writing
 * both walk the stored spellings that keys() returns and compare them with the key asked for.
 * loadPrinterNames() uses a short-lived object on inipath to fill the two global printer names.
 */
#include "data/settings_file.h"

#include "common/paths.h"

#include <QFile>
#include <QSettings>

QString kd_printname;
QString cd_printname;

TIniFile::TIniFile(const QString &path) : FPath(path), FSettings(std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

TIniFile::~TIniFile() = default;

bool TIniFile::exists() const
{
    return QFile::exists(FPath);
}

QStringList TIniFile::keys(const QString &section) const
{
    // The group must be closed again: value() and write() give full section/key paths, which an
    // open group would prefix.
    FSettings->beginGroup(section);
    const QStringList k = FSettings->childKeys();
    FSettings->endGroup();
    return k;
}

std::optional<QString> TIniFile::value(const QString &section, const QString &key) const
{
    for (const QString &k : keys(section)) {
        if (k.compare(key, Qt::CaseInsensitive) != 0)
            continue;
        // Read under the spelling found in the file; with several, the first listed wins.
        const QVariant v = FSettings->value(section + QLatin1Char('/') + k);
        // A value written by hand with commas and no quotes reads as a list; it is one text.
        if (v.typeId() == QMetaType::QStringList)
            return v.toStringList().join(QLatin1Char(','));
        return v.toString();
    }
    return std::nullopt;
}

bool TIniFile::write(const QString &section, const QString &key, const QString &value)
{
    // Writing "Port" drops a stored "port" or "PORT", so value() cannot meet the old one first.
    for (const QString &k : keys(section))
        if (k != key && k.compare(key, Qt::CaseInsensitive) == 0)
            FSettings->remove(section + QLatin1Char('/') + k);
    FSettings->setValue(section + QLatin1Char('/') + key, value);
    // setValue() alone may leave the change in memory; sync() writes the file, so it comes before
    // status() is asked.
    FSettings->sync();
    restrictToOwner(FPath); // the settings are the owner's (a new file is made with the default mode)
    return FSettings->status() == QSettings::NoError;
}

void loadPrinterNames()
{
    const TIniFile ini(inipath);
    kd_printname = ini.value(QStringLiteral("SettingPrint"), QStringLiteral("kd_printname")).value_or(QString());
    cd_printname = ini.value(QStringLiteral("SettingPrint"), QStringLiteral("cd_printname")).value_or(QString());
}

