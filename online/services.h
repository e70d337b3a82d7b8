#pragma once

#include <QObject>
#include <QString>

class QTimer;
class QWidget;

// The main window's online side: the update check at start, keeping the updater current, and the
// service entries of the menu. Messages and notices go over the main window.
class TOnlineServices : public QObject {
    Q_OBJECT
public:
    explicit TOnlineServices(QWidget *mainWindow);

    void loadinfo();      // the update check, once at start
    void formShown();     // the updater check, when the main window is first shown
    void Timer_updateTimer();
    bool downupdate(const QString &url, const QString &fileName, bool program = true);

    void N10Click(); // 一键在线升级
    void N11Click(); // 版本比对
    void N2Click();  // 创建桌面快捷访问
    void N5Click();  // 帮助文档
    void N6Click();  // 远程协助
    bool ExecuteExternalExe(const QString &exePath, const QString &parameters);

    QString shortcutPath() const;
    QTimer *Timer_update = nullptr;

private:
    QWidget *FMain;
};
