#pragma once

#include "app/table_card.h"
#include "testsupport.h"

#include <QStringList>

#include <memory>
#include <optional>

class Tform_main;

// A program folder with a stand-in program file in it, the prompts answered from a script and the
// main window created on demand.
class TMainWindowTest : public TProgramFolderTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Answers for the OK/Cancel questions, in order; a message box is always answered OK.
    void answer(QList<bool> answers) { FAnswers = std::move(answers); }
    // What is typed into the text questions, in order; none: cancelled.
    void answerText(QList<std::optional<QString>> typed) { FTextAnswers = std::move(typed); }
    QStringList asked() const; // the texts of every box shown, in order
    void exec(const QString &sql); // on the program folder's database (schema created first)
    void addDesk(const QString &title, const QString &stat, const QString &price, int cid = 0, int nums = 0);
    Tform_main *createMain();
    // The number a settled order's receipt prints (qor_orders.ordid), as the settlement names it.
    QString orderNumber(int id);

    std::unique_ptr<Tform_main> FMain;
    QList<bool> FAnswers;
    QList<std::optional<QString>> FTextAnswers;
};

// What a table card on the floor shows in one of its places.
QString cardText(QGroupBox *card, TDeskCard::TPart part);

// Makes a folder unwritable even for root (immutable flag), and undoes it.
bool makeReadOnly(const QString &folder);
void makeWritable(const QString &folder);
// A stand-in program file: a shell script that records its working folder and ends.
void writeStandInProgram(const QString &file);
