#pragma once

#include <QDialog>
#include <QPointer>

class ArchTableModel;
class BaseDev;
class InstantList;
class OptionsList;
class QDateTimeEdit;
class QTimer;
class SettingsList;
class Ui_DialogArchives;

// The archive report window: an archive type, a channel where the
// instrument has several, a period in device time, and the table of the
// stored records. The choices follow the kind of the identified instrument
// ("DeviceType"); the default period is the last contract day.
class DialogArchives : public QDialog
{
    Q_OBJECT

public:
    // None of the pointers is owned; any may be null.
    DialogArchives(QWidget *parent, BaseDev *baseDev, InstantList *instants, OptionsList *options,
                   SettingsList *settings);
    ~DialogArchives() override;

    // Builds the report of the current choices.
    void getArchiveRecs();

protected:
    // Rebuilds the choices when another kind of instrument is identified.
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_pushButtonGenerate_clicked();
    void on_comboBoxArchType_currentIndexChanged(int index);
    // Sizes the columns to their contents again when a value of the rows
    // shown does not fit its column.
    void fitColumns();

private:
    void fillChoices();
    // The picked wall-clock time as a device time: the fields counted as
    // UTC, within what 32 bits hold.
    static unsigned int deviceTime(const QDateTimeEdit *edit);

    // Kept, not read: the report reads the default connection. Guarded, since
    // the main window deletes the database of a replaced instrument.
    QPointer<BaseDev> baseDev;
    InstantList *instants;
    OptionsList *options;
    SettingsList *settings;
    ArchTableModel *model = nullptr;
    int deviceType = -1;
    Ui_DialogArchives *ui;
    // Runs fitColumns once the view has settled after new rows, a scroll or
    // a resize.
    QTimer *fitTimer;
};
