// The settings window TfProperties (uProperties): the user's place with its
// coordinates, the call-to-prayer options and start with the desktop, on
// the single row of tbProperty. Created once; each opening puts the row in
// edit state, saving posts it and applies it, any other close cancels.
#pragma once

#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include "platform/ui/base/Forms.h"
#include "platform/ui/dbaware/DBEdit.h"

namespace db {
class TDataSet;
class TDataSource;
}  // namespace db

namespace app {

class TProgramData;

struct TSettingsData {
    db::TDataSet* Property = nullptr;
    db::TDataSource* PropertyDS = nullptr;
    TProgramData* Query = nullptr;  // the shared query, for the place lists
    std::function<bool()> ReadOnly = [] { return false; };
    // After a save: the data module's coordinates and city name, the prayer
    // panel, the next call and the sun times computed again.
    std::function<void(double Lat, double Long, const QString& CityName)> Applied = [](double, double, const QString&) {};
    // Writes (true) or removes (false) the start-with-the-desktop entry.
    std::function<void(bool On)> StartUp;
};

class TfProperties : public ui::TForm {
public:
    explicit TfProperties(const TSettingsData& Data, QWidget* Parent = nullptr);

    QComboBox *CountryCmbBox, *TownCmbBox, *CityCmbBox, *RzComboBox1;
    ui::TDBEdit *Lat, *Long, *AzanToDoTime;
    ui::TDBButtonEdit* AzanFile;
    QCheckBox *AzanChBox, *AzanToDoChBox, *AzanPlayChBox, *StartUpChBox;
    QPushButton *AdvGlowButton2, *AdvGlowButton1;  // save, cancel

    // Fills the place lists and selects the stored place (at program start).
    void FillPlaces();
    // The main window's settings button: false (after the read-only
    // message) when the database is read-only; else the row in edit state
    // and the boxes set from it, ready to be shown.
    bool Prepare();
    void CountryCmbBoxChange();
    void TownCmbBoxChange();
    void CityCmbBoxChange();
    void RzComboBox1Change();
    void AdvGlowButton2Click();

protected:
    void FormShow() override;
    void FormClose(ui::TCloseAction& Action) override;

private:
    static void Select(QComboBox& Box, int32_t Value);
    void Fill(QComboBox& Box, const QString& Sql, const QString& NameField, const QString& KeyField);
    int32_t Stored(const char* Field) const;
    TSettingsData FData;
};

}  // namespace app
