#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSettings;

// config.ini in the program folder: sections of keys named after the settings window's controls.
// Keys are found whatever their letter case; keys the program does not know stay in the file.
class TIniFile {
public:
    explicit TIniFile(const QString &path);
    ~TIniFile();

    bool exists() const;
    QStringList keys(const QString &section) const;
    std::optional<QString> value(const QString &section, const QString &key) const;
    // Writes under the key (replacing one of another letter case) and flushes; false on failure.
    bool write(const QString &section, const QString &key, const QString &value);

private:
    QString FPath;
    std::unique_ptr<QSettings> FSettings;
};

// The two printer names the print engine uses: loaded at start, changed only by saving.
extern QString kd_printname;
extern QString cd_printname;

void loadPrinterNames(); // from "SettingPrint"; empty when absent
