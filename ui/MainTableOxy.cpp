/*
 * Oxygen-analyser table: three models (channel 1 parameter 2, channel 2 parameter 12, channel 4
 * parameter 32) and two status labels. init builds the rows, gives the third action an icon and
 * checks channels one and three with all three actions visible; update reads instants 2, 12, 38,
 * 40 and 42.
 */
#include "ui/MainTableOxy.h"

#include "device/InstantList.h"
#include "link/Utils.h"

#include <QAction>
#include <QIcon>
#include <QLabel>

MainTableOxy::MainTableOxy(QWidget *parent)
    : MainTable(parent),
      labelTemperature(new QLabel),
      labelFlow(new QLabel)
{
    addModel(1, 2);
    addModel(2, 12);
    addModel(4, 32);
    addStatusWidget(labelFlow);
    addStatusWidget(labelTemperature);
}

MainTableOxy::~MainTableOxy() = default;

void MainTableOxy::init(InstantList *instants, BaseDev *baseDev, QVector<QAction *> *channelActions,
                        QAction *actionGrafiks, QAction *actionTables)
{
    MainTable::init(instants, baseDev, channelActions, actionGrafiks, actionTables);
    buildRows();

    if (QAction *calibration = channelAction(2))
        calibration->setIcon(QIcon(tr(":/rec/ico/pgs.png")));
    // Shown again: an odorant table earlier in the run hides them.
    const bool checked[] = {true, false, true};
    for (int i = 0; i < 3; ++i) {
        if (QAction *action = channelAction(i)) {
            // Channel 2 starts unchecked: its caption, plot and table stay hidden until the user
            // checks it.
            action->setChecked(checked[i]);
            action->setVisible(true);
        }
    }
    if (actionGrafiks)
        actionGrafiks->setChecked(false);
    if (actionTables)
        actionTables->setChecked(false);
    onAction();
}

void MainTableOxy::update()
{
    if (!instants)
        return;
    // Absent instants read as a default item: all numbers 0.
    const QString ppm = QStringLiteral("ppm");
    // The unit goes in as a separate argument, so the translated text holds only the placeholders.
    setCaption(0, tr("Канал 1: %1%2").arg(instants->value(2).lastInstValue, 0, 'g', 3).arg(ppm));
    setCaption(1, tr("Канал 2: %1%2").arg(instants->value(12).lastInstValue, 0, 'g', 3).arg(ppm));
    // The calibration row shows a time rather than a value: curTime of instant 38 turned into
    // text.
    setCaption(2, tr("Дата калибровки: %1").arg(Utils::unixTimeToString(instants->value(38).curTime)));
    labelTemperature->setText(tr("Температура: %1°C").arg(double(instants->value(40).value), 0, 'g', -1));
    labelFlow->setText(tr("Расход: %1мг/мин").arg(double(instants->value(42).value), 0, 'g', -1));
}
