/*
 * Moves the values of named check boxes and edits between a window and the sections of the ini
 * file at inipath. Reading starts from the keys of a section and looks for a control of that name,
 * so a control without a key keeps the value it was built with. Writing starts from the controls,
 * goes through admin::SaveSettings and turns its two caught exception types into the returned
 * text.
 */
#include "printing/settings_store.h"

#include "common/paths.h"
#include "data/settings_file.h"
#include "people/admin_service.h"
#include "common/message_error.h"
#include "data/database.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

namespace {
// The name is compared without regard to case, and the first match in findChildren() order wins.
// Null means that no such control exists, which callers must test.
template <typename T>
T *byName(QWidget *window, const QString &name)
{
    for (T *w : window->findChildren<T *>())
        if (!w->objectName().isEmpty() && w->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

// The window's own edits in creation order; the edit inside an editable drop-down is not one.
QList<QLineEdit *> edits(QWidget *window)
{
    QList<QLineEdit *> out;
    for (QLineEdit *e : window->findChildren<QLineEdit *>())
        if (!e->objectName().isEmpty() && !qobject_cast<QComboBox *>(e->parentWidget()))
            out << e;
    return out;
}
} // namespace

void GetCheckBoxStat(const QString &section, QWidget *window)
{
    const TIniFile ini(inipath);
    if (!ini.exists())
        return;
    // Exactly "1" ticks the box; "0" or an empty value clears it. setChecked() does not emit
    // clicked, so handlers tied to a user's click stay quiet while loading.
    for (const QString &key : ini.keys(section))
        if (QCheckBox *box = byName<QCheckBox>(window, key))
            box->setChecked(ini.value(section, key).value_or(QString()) == QStringLiteral("1"));
}

void GetEditStat(const QString &section, QWidget *window)
{
    const TIniFile ini(inipath);
    if (!ini.exists())
        return;
    for (const QString &key : ini.keys(section))
        for (QLineEdit *e : edits(window))
            if (e->objectName().compare(key, Qt::CaseInsensitive) == 0)
                e->setText(ini.value(section, key).value_or(QString()));
}

namespace {
QString saved(TDatabase &db, const QString &section, const QList<QPair<QString, QString>> &values)
{
    try {
        admin::SaveSettings(db, section, values);
    } catch (const EMessageError &e) {
        return e.message();
    } catch (const EDatabaseError &e) {
        return e.message();
    }
    return QString();
}
} // namespace

QString SaveAllEditsToIni(TDatabase &db, const QString &section, QWidget *window)
{
    QList<QPair<QString, QString>> values;
    for (QLineEdit *e : edits(window))
        values << qMakePair(e->objectName(), e->text());
    return saved(db, section, values);
}

QString setconfig(TDatabase &db, const QString &controlName, const QString &section, QWidget *window)
{
    if (QCheckBox *box = byName<QCheckBox>(window, controlName))
        return saved(db, section, {qMakePair(box->objectName(), box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"))});
    return QString();
}
