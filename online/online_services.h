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

    // The update check, once at start: the request goes out and the program carries on; the
    // answer is dealt with when it comes (within 5 s), never holding up the main window.
    void loadinfo();
    void formShown();     // the updater check, when the main window is first shown (and the answer is in)
    bool checkPending() const { return FPending; }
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

signals:
    void checkDone(); // the start-up check's answer was dealt with

private:
    void onUpdateReply(const QString &reply);
    void keepUpdaterCurrent();

    QWidget *FMain;
    bool FPending = false; // the start-up check is on its way
    bool FShown = false;   // the main window has been shown
};
