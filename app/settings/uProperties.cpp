/*
 * The settings window over the property row. The constructor builds and lays out the widgets and
 * wires each user action to a step run through ui::Guarded. FillPlaces fills the country, town and
 * city lists as a cascade, each list queried with the selection above it. Before each showing,
 * Prepare puts the row in edit state and sets the boxes from its fields. Saving checks the texts
 * with SettingsRefusal, writes the fields, posts, then calls FData.Applied and FData.StartUp; any
 * close that leaves the row in edit or insert state cancels it.
 */
#include "app/settings/uProperties.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

#include "app/phonebook/PhoneTexts.h"
#include "app/picker/CentreOnScreen.h"
#include "app/picker/ProgramData.h"
#include "app/settings/Reciters.h"
#include "app/settings/SettingsRules.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/ui/base/Autostart.h"
#include "platform/ui/base/Barrier.h"
#include "platform/ui/base/Messages.h"
#include "platform/ui/base/Paths.h"

namespace app {

namespace {

template <class T>
T* Bound(db::TDataSource* Source, const char* Field, QWidget* Parent) {
    auto* c = new T(Parent);
    c->SetDataSource(Source);
    c->SetDataField(Field);
    c->setObjectName(QString::fromLatin1(Field));
    return c;
}

}  // namespace

TfProperties::TfProperties(const TSettingsData& Data, QWidget* Parent) : ui::TForm(Parent), FData(Data) {
    setObjectName(QStringLiteral("fProperties"));
    setWindowFlag(Qt::Tool);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(settings::Caption);
    // A caller may supply its own StartUp; otherwise this one writes or removes the program's
    // start entry, so the call in AdvGlowButton2Click always has a target.
    if (!FData.StartUp)
        FData.StartUp = [](bool On) {
            if (On) ui::RunOnStartup(QStringLiteral("Toravelin"), QCoreApplication::applicationFilePath(), false);
            else ui::RemoveOnStartup(QStringLiteral("Toravelin"));
        };
    CountryCmbBox = new QComboBox(this);
    TownCmbBox = new QComboBox(this);
    CityCmbBox = new QComboBox(this);
    CountryCmbBox->setObjectName(QStringLiteral("CountryCmbBox"));
    TownCmbBox->setObjectName(QStringLiteral("TownCmbBox"));
    CityCmbBox->setObjectName(QStringLiteral("CityCmbBox"));
    Lat = Bound<ui::TDBEdit>(FData.PropertyDS, "Lat", this);
    Long = Bound<ui::TDBEdit>(FData.PropertyDS, "Long", this);
    AzanToDoTime = Bound<ui::TDBEdit>(FData.PropertyDS, "AzanToDoTime", this);
    // Starts disabled; the toggled connection below and Prepare keep it enabled only while the
    // reminder box is checked.
    AzanToDoTime->setEnabled(false);
    AzanToDoTime->setMaximumWidth(40);
    AzanFile = Bound<ui::TDBButtonEdit>(FData.PropertyDS, "AzanFile", this);
    AzanFile->setMinimumWidth(300);  // a path, wide enough to read its folder and file
    AzanChBox = new QCheckBox(QStringLiteral("اعلام وقت اذان"), this);
    AzanToDoChBox = new QCheckBox(QStringLiteral("یادآور نماز"), this);
    AzanPlayChBox = new QCheckBox(QStringLiteral("پخش نوای اذان"), this);
    StartUpChBox = new QCheckBox(QStringLiteral("اجرای برنامه هنگام بالاآمدن ویندوز"), this);
    RzComboBox1 = new QComboBox(this);
    // Each item carries the recording's file name as data, which RzComboBox1Change joins to the
    // program's folder.
    for (const TReciter& r : Reciters()) RzComboBox1->addItem(r.Caption, r.File);
    AdvGlowButton2 = new QPushButton(QStringLiteral("ذخیره"), this);
    AdvGlowButton1 = new QPushButton(QStringLiteral("صرفنظر"), this);
    AdvGlowButton2->setObjectName(QStringLiteral("AdvGlowButton2"));
    AdvGlowButton1->setObjectName(QStringLiteral("AdvGlowButton1"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("کشور"), this), 0, 0);
    grid->addWidget(CountryCmbBox, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("استان"), this), 1, 0);
    grid->addWidget(TownCmbBox, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("شهر"), this), 2, 0);
    grid->addWidget(CityCmbBox, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("عرض جغرافیایی"), this), 3, 0);
    grid->addWidget(Lat, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("طول جغرافیایی"), this), 4, 0);
    grid->addWidget(Long, 4, 1);
    grid->addWidget(AzanChBox, 5, 0, 1, 2);
    auto* lead = new QHBoxLayout;
    lead->addWidget(AzanToDoChBox);
    lead->addWidget(AzanToDoTime);
    lead->addWidget(new QLabel(QStringLiteral("دقیقه قبل از اذان"), this));
    lead->addStretch();
    grid->addLayout(lead, 6, 0, 1, 2);
    grid->addWidget(AzanPlayChBox, 7, 0, 1, 2);
    grid->addWidget(RzComboBox1, 8, 1);
    grid->addWidget(new QLabel(QStringLiteral("فایل صوتی"), this), 9, 0);
    grid->addWidget(AzanFile, 9, 1);
    grid->addWidget(StartUpChBox, 10, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(AdvGlowButton2);
    buttons->addWidget(AdvGlowButton1);
    grid->addLayout(buttons, 11, 0, 1, 2);

    auto guarded = [this](void (TfProperties::*Step)()) {
        // Turns a member step into a slot that runs it through ui::Guarded, so every step wired
        // below shares one call path.
        return [this, Step] { ui::Guarded([this, Step] { (this->*Step)(); }); };
    };
    // activated: the user's choice only, so a selection from code runs no step
    connect(CountryCmbBox, &QComboBox::activated, this, guarded(&TfProperties::CountryCmbBoxChange));
    connect(TownCmbBox, &QComboBox::activated, this, guarded(&TfProperties::TownCmbBoxChange));
    connect(CityCmbBox, &QComboBox::activated, this, guarded(&TfProperties::CityCmbBoxChange));
    connect(RzComboBox1, &QComboBox::activated, this, guarded(&TfProperties::RzComboBox1Change));
    // toggled fires only when the state changes, which is why Prepare also sets the enabled state
    // directly.
    connect(AzanToDoChBox, &QCheckBox::toggled, AzanToDoTime, &QWidget::setEnabled);
    connect(AdvGlowButton2, &QPushButton::clicked, this, guarded(&TfProperties::AdvGlowButton2Click));
    connect(AdvGlowButton1, &QPushButton::clicked, this, [this] { close(); });
    AzanFile->OnButtonClick = [this] {
        // The filter reads "Music Files(*.mp3,*.wav)"; the last brackets hold the patterns.
        const QString f = QFileDialog::getOpenFileName(this, {}, {}, QStringLiteral("Music Files(*.mp3,*.wav) (*.mp3 *.wav)"),
                                                       nullptr, QFileDialog::HideNameFilterDetails);
        // A cancelled dialog returns an empty name and leaves the field as it was.
        if (!f.isEmpty()) AzanFile->SetEditText(f);
    };
}

void TfProperties::Fill(QComboBox& Box, const QString& Sql, const QString& NameField, const QString& KeyField) {
    // Each returned row gives the caption from NameField and the ID, as item data, from KeyField.
    const TQueryRows rows = FData.Query->RunDefult(Sql);
    // Signals are blocked while the list is rebuilt, so clearing and refilling it run none of the
    // connected steps.
    const QSignalBlocker quiet(&Box);
    Box.clear();
    for (const TQueryRow& r : rows) Box.addItem(r.Str(NameField), r.Int(KeyField));
    // The first row is selected, or none when the query returned no rows.
    Box.setCurrentIndex(Box.count() > 0 ? 0 : -1);
}

void TfProperties::Select(QComboBox& Box, int32_t Value) {
    const QSignalBlocker quiet(&Box);
    // A value not in the list makes findData give -1, which leaves no selection; currentData() is
    // then invalid and reads as 0 in the queries that follow.
    Box.setCurrentIndex(Box.findData(Value));
}

int32_t TfProperties::Stored(const char* Field) const {
    const db::TField& f = FData.Property->FieldByName(Field);
    // A null field reads as 0, the same value an unselected list yields.
    return f.IsNull() ? 0 : f.AsInteger();
}

void TfProperties::FillPlaces() {
    Fill(*CountryCmbBox, QStringLiteral("SELECT * From tbCountry"), QStringLiteral("CName"), QStringLiteral("CountryID"));
    // Each Select comes before the next Fill because the next query uses this box's current ID; a
    // stored CountryID missing from the list leaves no selection, and the towns are then queried
    // with ID 0.
    Select(*CountryCmbBox, Stored("CountryID"));
    Fill(*TownCmbBox, TownsSql(CountryCmbBox->currentData().toInt()), QStringLiteral("TownName"), QStringLiteral("TownID"));
    Select(*TownCmbBox, Stored("TownID"));
    Fill(*CityCmbBox, CitiesSql(TownCmbBox->currentData().toInt()), QStringLiteral("CityName"), QStringLiteral("CityID"));
    Select(*CityCmbBox, Stored("CityID"));
}

bool TfProperties::Prepare() {
    if (FData.ReadOnly()) {
        ui::Messages().ShowMessage(phone::ReadOnly);
        return false;
    }
    // The row stays in edit state from here until a save posts it or FormClose cancels it.
    FData.Property->Edit();
    // Only the selections are restored; the lists keep what FillPlaces or the last cascade loaded.
    Select(*CountryCmbBox, Stored("CountryID"));
    Select(*TownCmbBox, Stored("TownID"));
    Select(*CityCmbBox, Stored("CityID"));
    // Flags are stored as integers; only 1 counts as checked, so a null or any other value leaves
    // the box unchecked.
    AzanChBox->setChecked(Stored("Azan") == 1);
    AzanToDoChBox->setChecked(Stored("AzanToDo") == 1);
    AzanPlayChBox->setChecked(Stored("AzanPlay") == 1);
    StartUpChBox->setChecked(Stored("StartUp") == 1);
    // Set directly because setChecked emits toggled only when the state changes.
    AzanToDoTime->setEnabled(AzanToDoChBox->isChecked());
    // The list names the recording that will play; a file of the user's
    // own is named by the file field alone.
    {
        const QSignalBlocker quiet(RzComboBox1);
        const db::TField& file = FData.Property->FieldByName("AzanFile");
        const std::u16string stored = file.IsNull() ? std::u16string() : file.AsWideString();
        // For a path that matches no entry, the -1 clears the list's selection, and the file field
        // keeps its stored path.
        RzComboBox1->setCurrentIndex(ReciterIndex(QString::fromUtf16(stored.data(), static_cast<qsizetype>(stored.size()))));
    }
    return true;
}

void TfProperties::CountryCmbBoxChange() {
    Fill(*TownCmbBox, TownsSql(CountryCmbBox->currentData().toInt()), QStringLiteral("TownName"), QStringLiteral("TownID"));
    // A new country refills the towns, which refills the cities, which loads the first city's
    // coordinates, so all three levels stay consistent.
    TownCmbBoxChange();
}

void TfProperties::TownCmbBoxChange() {
    Fill(*CityCmbBox, CitiesSql(TownCmbBox->currentData().toInt()), QStringLiteral("CityName"), QStringLiteral("CityID"));
    CityCmbBoxChange();
}

void TfProperties::CityCmbBoxChange() {
    const TQueryRows rows = FData.Query->RunDefult(CoordinatesSql(CityCmbBox->currentData().toInt()));
    // A city with no row leaves the typed coordinates in place.
    if (rows.empty()) return;
    // as text in the C locale, as the coordinates are read back
    Lat->SetEditText(QString::number(rows.front().Float(QStringLiteral("Latitude")), 'g', 10));
    Long->SetEditText(QString::number(rows.front().Float(QStringLiteral("Longitude")), 'g', 10));
}

void TfProperties::RzComboBox1Change() {
    // Writes the full path under the program's folder, which ReciterIndex maps back to this entry
    // on the next Prepare.
    AzanFile->SetEditText(ui::ProgramPath(QStringLiteral("Files\\Azan\\") + RzComboBox1->currentData().toString()));
}

void TfProperties::AdvGlowButton2Click() {
    // On a refusal nothing is written, so the row stays in edit state and the window stays open
    // for correction.
    if (const std::optional<QString> refusal = SettingsRefusal(Lat->text(), Long->text(), AzanToDoTime->text())) {
        ui::Messages().ShowMessage(*refusal);
        return;
    }
    db::TDataSet& p = *FData.Property;
    // Edit is called only when the row has left edit and insert state since Prepare.
    if (p.State() != db::dsEdit && p.State() != db::dsInsert) p.Edit();
    p.FieldByName("CountryID").SetAsInteger(CountryCmbBox->currentData().toInt());
    p.FieldByName("TownID").SetAsInteger(TownCmbBox->currentData().toInt());
    p.FieldByName("CityID").SetAsInteger(CityCmbBox->currentData().toInt());
    p.FieldByName("Azan").SetAsInteger(AzanChBox->isChecked() ? 1 : 0);
    p.FieldByName("AzanToDo").SetAsInteger(AzanToDoChBox->isChecked() ? 1 : 0);
    p.FieldByName("AzanPlay").SetAsInteger(AzanPlayChBox->isChecked() ? 1 : 0);
    p.FieldByName("StartUp").SetAsInteger(StartUpChBox->isChecked() ? 1 : 0);
    // the coordinates as typed, read in the C locale
    const double lat = *ReadCoordinate(Lat->text()), lng = *ReadCoordinate(Long->text());
    p.FieldByName("Lat").SetAsFloat(lat);
    p.FieldByName("Long").SetAsFloat(lng);
    // Applied and StartUp run only after the row has been posted.
    p.Post();
    FData.Applied(lat, lng, CityCmbBox->currentText());
    // StartUp follows the box on every save, writing or removing the entry even when the box was
    // not changed.
    FData.StartUp(StartUpChBox->isChecked());
    close();
}

void TfProperties::FormShow() { CentreOnScreen(*this); }

void TfProperties::FormClose(ui::TCloseAction& Action) {
    (void)Action;
    db::TDataSet& p = *FData.Property;
    // Only a row still in edit or insert state is cancelled, so the cancel button and the title
    // bar close discard the edits, while a close after a Post that left the row in another state
    // cancels nothing.
    if (p.State() == db::dsEdit || p.State() == db::dsInsert) p.Cancel();
}

}  // namespace app
