/*
 * Builds the archive report window. The constructor pins both period edits to device time and sets
 * the default contract-day period. fillChoices fills the channel and archive-type lists for the
 * kind of instrument held in the application's "DeviceType" property, and the event filter refills
 * them when that property changes. getArchiveRecs hands the chosen type, channel and period to a
 * single ArchTableModel, made on first use and reinitialised for each later report. A
 * zero-interval single-shot timer gathers new rows, scrolls and viewport resizes into one
 * fitColumns call, which widens the columns only when a shown value overflows.
 */
#include "archive/DialogArchives.h"

#include "archive/ArchTableModel.h"
#include "archive/ArchType.h"
#include "archive/BaseDev.h"
#include "device/SettingsList.h"
#include "link/DeviceType.h"
#include "ui_DialogArchives.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDynamicPropertyChangeEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>

#include <limits>

namespace {

const char *const deviceTypeProperty = "DeviceType";

// The kind of the identified instrument; -1 before identification.
int currentDeviceType()
{
    bool ok = false;
    // toInt reports failure while the property is not set, and that gives Unknown rather than a
    // kind read from a missing value.
    const int type = qApp->property(deviceTypeProperty).toInt(&ok);
    return ok ? type : DeviceType::Unknown;
}

// Device times are 32-bit seconds of the device's wall clock counted as UTC.
const QDateTime firstDeviceTime = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
// The range ends at the largest 32-bit count, so any time a device can report can be picked.
const QDateTime lastDeviceTime =
    QDateTime::fromSecsSinceEpoch(std::numeric_limits<quint32>::max(), Qt::UTC);

} // namespace

DialogArchives::DialogArchives(QWidget *parent, BaseDev *baseDev, InstantList *instants, OptionsList *options,
                               SettingsList *settings)
    : QDialog(parent), baseDev(baseDev), instants(instants), options(options), settings(settings),
      ui(new Ui_DialogArchives), fitTimer(new QTimer(this))
{
    ui->setupUi(this);
    // With a zero interval and a single shot, starts from several sources in one pass of the event
    // loop restart the same timer, so fitColumns runs once, after the view has handled them all.
    fitTimer->setSingleShot(true);
    fitTimer->setInterval(0);
    connect(fitTimer, &QTimer::timeout, this, &DialogArchives::fitColumns);
    // The header sizes columns to the rows about the view only when columns
    // come or go; rows that a batch adds, or that scrolling or a taller
    // window brings into view, may hold wider values.
    connect(ui->tableView->verticalScrollBar(), &QScrollBar::valueChanged, fitTimer,
            QOverload<>::of(&QTimer::start));
    // Viewport resizes reach eventFilter, which restarts the same timer.
    ui->tableView->viewport()->installEventFilter(this);

    // The edits show the device's wall clock: no time zone, so no
    // daylight-saving gap or double hour, and only what a device time holds.
    for (QDateTimeEdit *edit : {ui->dateTimeEditBegin, ui->dateTimeEditEnd}) {
        edit->setTimeSpec(Qt::UTC);
        edit->setDateTimeRange(firstDeviceTime, lastDeviceTime);
    }
    // The contract hour is held to 0..23. With hour 10 and today D, the period is D-1 10:00:00 to
    // D 09:59:59, since (10 + 23) % 24 is 9.
    const int hour = settings ? int(qBound<qint64>(0, settings->contractHour, 23)) : 0;
    const QDate today = QDate::currentDate();
    ui->dateTimeEditBegin->setDateTime(QDateTime(today.addDays(-1), QTime(hour, 0, 0), Qt::UTC));
    ui->dateTimeEditEnd->setDateTime(QDateTime(today, QTime((hour + 23) % 24, 59, 59), Qt::UTC));

    fillChoices();
    // An application-level filter sees the events of every object, which is why eventFilter
    // compares watched with qApp. This is how the dialog learns that the DeviceType property of
    // the application was set.
    qApp->installEventFilter(this);
}

DialogArchives::~DialogArchives()
{
    delete model;
    delete ui;
}

bool DialogArchives::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->tableView->viewport() && event->type() == QEvent::Resize)
        fitTimer->start();
    // Setting a dynamic property on qApp sends it a DynamicPropertyChange event. The choices are
    // refilled only when the kind differs from the one they were built for, so setting the same
    // kind again keeps the user's picks.
    if (watched == qApp && event->type() == QEvent::DynamicPropertyChange
        && static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == deviceTypeProperty
        && currentDeviceType() != deviceType)
        fillChoices();
    return QDialog::eventFilter(watched, event);
}

void DialogArchives::fillChoices()
{
    // Remembered so that eventFilter can tell a new kind from the same one.
    deviceType = currentDeviceType();

    // The channel list is rebuilt first. Clearing and refilling the type list below changes its
    // current index, and the slot for that change reads how many channels there are to decide
    // whether to show them.
    ui->comboBoxCanal->clear();
    switch (deviceType) {
    case DeviceType::Kestra:
        ui->comboBoxCanal->addItem(QStringLiteral("1"), 1);
        ui->comboBoxCanal->addItem(QStringLiteral("2"), 2);
        ui->comboBoxCanal->addItem(tr("Калибровки"), 4);
        break;
    case DeviceType::Brisa:
        ui->comboBoxCanal->addItem(tr("ТР по УВ"), 1);
        ui->comboBoxCanal->addItem(tr("ТР по воде"), 2);
        break;
    case DeviceType::Zorvex:
    case DeviceType::Quarn:
        ui->comboBoxCanal->addItem(tr("Концентрация"), 1);
        break;
    case DeviceType::Harlen:
    case DeviceType::Pleko:
        ui->comboBoxCanal->addItem(QStringLiteral("1"), 1);
        ui->comboBoxCanal->addItem(QStringLiteral("2"), 2);
        ui->comboBoxCanal->addItem(QStringLiteral("3"), 3);
        break;
    case DeviceType::Quendra:
    case DeviceType::Sendra:
        ui->comboBoxCanal->addItem(QStringLiteral("1"), 1);
        break;
    // Kinds without a channel list leave it empty; the report then uses channel 1 and the channel
    // controls stay hidden.
    default:
        break;
    }

    ui->comboBoxArchType->clear();
    const bool lumo = deviceType == DeviceType::Lumo;
    // Lumo, and the kinds from Kestra to Sendra other than Kestrin, get the analysis archives.
    // Oberan gets only the instant values, and any other kind gets no archive type at all.
    const bool analyser = lumo || (deviceType >= DeviceType::Kestra && deviceType <= DeviceType::Sendra
                                   && deviceType != DeviceType::Kestrin);
    if (analyser || deviceType == DeviceType::Oberan)
        ui->comboBoxArchType->addItem(tr("Текущие значения"), int(ArchInstant));
    if (analyser) {
        ui->comboBoxArchType->addItem(tr("Часовые значения"), int(ArchHour));
        ui->comboBoxArchType->addItem(tr("Суточные значения"), int(ArchDay));
        ui->comboBoxArchType->addItem(tr("Аварии"), int(ArchAlarm));
        ui->comboBoxArchType->addItem(tr("Вмешательства"), int(ArchAudit));
    }
    if (lumo) {
        ui->comboBoxArchType->addItem(tr("Калибровка"), int(ArchCalibr));
        ui->comboBoxArchType->addItem(tr("Хроматограммы"), int(ArchGraf));
        ui->comboBoxArchType->addItem(tr("Верификации"), int(ArchVerify));
    }
}

void DialogArchives::on_comboBoxArchType_currentIndexChanged(int index)
{
    Q_UNUSED(index)
    const quint8 type = quint8(ui->comboBoxArchType->currentData().toInt());
    // Only the analysis reports are filtered by channel.
    const bool byChannel = ui->comboBoxCanal->count() > 0
                           && (type == ArchInstant || type == ArchDay || type == ArchHour);
    // Also hidden when the instrument has no channel list, so no empty combo is shown.
    ui->labelCanal->setVisible(byChannel);
    ui->comboBoxCanal->setVisible(byChannel);
}

void DialogArchives::on_pushButtonGenerate_clicked()
{
    getArchiveRecs();
}

unsigned int DialogArchives::deviceTime(const QDateTimeEdit *edit)
{
    // Rebuilt from the fields with Qt::UTC, so the wall-clock fields count as UTC seconds. The
    // bound keeps the result in 0..4294967295; for example, a negative count becomes 0.
    const qint64 seconds = QDateTime(edit->date(), edit->time(), Qt::UTC).toSecsSinceEpoch();
    return unsigned(qBound<qint64>(0, seconds, std::numeric_limits<quint32>::max()));
}

void DialogArchives::getArchiveRecs()
{
    qDebug() << "dateTime:" << ui->dateTimeEditEnd->dateTime();
    const ArchType type = ArchType(quint8(ui->comboBoxArchType->currentData().toInt()));
    // With no channel list, the report asks for channel 1.
    const int channel = ui->comboBoxCanal->count() > 0 ? ui->comboBoxCanal->currentData().toInt() : 1;

    if (!model) {
        // Set once: the model tells the view of its new rows and columns and
        // of each new report itself, so the view keeps its place and fetches
        // as the user scrolls.
        model = new ArchTableModel;
        ui->tableView->setModel(model);
        connect(model, &QAbstractItemModel::rowsInserted, fitTimer, QOverload<>::of(&QTimer::start));
        connect(model, &QAbstractItemModel::columnsInserted, fitTimer, QOverload<>::of(&QTimer::start));
    }
    // Each report reuses the one model; reinit takes the new period, type and channel.
    model->reinit(deviceTime(ui->dateTimeEditBegin), deviceTime(ui->dateTimeEditEnd), type, channel, instants,
                  options);
    // Set after reinit, so the first sizing measures the new report's rows; the rows are 19 pixels
    // high.
    ui->tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->tableView->verticalHeader()->setDefaultSectionSize(19);
}

void DialogArchives::fitColumns()
{
    QTableView *view = ui->tableView;
    // The model is null before the first report; with no rows there is nothing to fit.
    const int rows = model ? model->rowCount() : 0;
    if (rows == 0)
        return;
    // rowAt gives -1 above the first row or below the last. An empty top means row 0. A bottom
    // past the last row means the rows end inside the viewport, so the last row is the bottom one.
    const int top = qMax(view->rowAt(0), 0);
    int bottom = view->rowAt(view->viewport()->height() - 1);
    if (bottom < 0)
        bottom = rows - 1;
    // A cell's text is drawn inside the grid line.
    const int grid = view->showGrid() ? 1 : 0;
    for (int column = 0; column < model->columnCount(); ++column) {
        // For example, a column 80 wide with the grid shown leaves 79, and a shown cell whose size
        // hint is 85 wide triggers a resize.
        const int room = view->columnWidth(column) - grid;
        for (int row = top; row <= bottom; ++row) {
            if (view->sizeHintForIndex(model->index(row, column)).width() > room) {
                // Measured anew about the rows shown, as the header does.
                view->horizontalHeader()->resizeSections(QHeaderView::ResizeToContents);
                return;
            }
        }
    }
}
