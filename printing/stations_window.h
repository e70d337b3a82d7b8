#pragma once

#include "common/built_on_show.h"
#include "printing/kitchen_stations.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TDatabase;
class TPrintSurface;

// 出品档口: the kitchen stations with their printers, and the station each dish category's tickets
// go to (none: the kitchen printer of the settings).
class TForm_stations : public TBuiltOnFirstShow<QWidget> {
    Q_OBJECT
public:
    TForm_stations(TDatabase &db, TPrintSurface *surface, QWidget *parent = nullptr);
    void build() override;
    void reload();

    QTableWidget *tblStations = nullptr;
    QLineEdit *edtStationTitle = nullptr;
    QComboBox *cmbStationPrinter = nullptr, *cmbStationPaper = nullptr, *cmbStationBackup = nullptr;
    QPushButton *btnNewStation = nullptr, *btnSaveStation = nullptr, *btnDeleteStation = nullptr;
    QTableWidget *tblCategories = nullptr; // a dish category and its station (a choice box per row)

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rowChosen(int row);
    void save();
    void remove();
    TDatabase &FDatabase;
    TPrintSurface *FSurface;
    QList<TStation> FStations;
    int FEditId = 0;
};
