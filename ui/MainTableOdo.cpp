/*
 * Odorant-analyser table: the constructor registers two channel-1 models for parameters 2 and 3
 * and four status labels; init builds the rows, checks the first two channel actions and hides all
 * of them. update fills the captions and labels from instants 2, 3, 21 and 5 to 8.
 */
#include "ui/MainTableOdo.h"

#include "device/InstantList.h"

#include <QAction>
#include <QLabel>

MainTableOdo::MainTableOdo(QWidget *parent)
    : MainTable(parent),
      labelTemperature(new QLabel),
      labelFlow(new QLabel),
      labelHumidity(new QLabel),
      labelPressure(new QLabel)
{
    addModel(1, 2);
    addModel(1, 3);
    // Added in status-bar order: humidity, pressure, flow, temperature.
    addStatusWidget(labelHumidity);
    addStatusWidget(labelPressure);
    addStatusWidget(labelFlow);
    addStatusWidget(labelTemperature);
}

MainTableOdo::~MainTableOdo() = default;

void MainTableOdo::init(InstantList *instants, BaseDev *baseDev, QVector<QAction *> *channelActions,
                        QAction *actionGrafiks, QAction *actionTables)
{
    MainTable::init(instants, baseDev, channelActions, actionGrafiks, actionTables);
    // Rows must exist before onAction, which touches only existing rows.
    buildRows();

    // Both channels always shown; the third does not exist here.
    const bool checked[] = {true, true, false};
    for (int i = 0; i < 3; ++i) {
        if (QAction *action = channelAction(i)) {
            action->setChecked(checked[i]);
            // Hidden so the user cannot switch the channels; their checked state still drives
            // onAction.
            action->setVisible(false);
        }
    }
    if (actionGrafiks)
        actionGrafiks->setChecked(false);
    if (actionTables)
        actionTables->setChecked(false);
    // With charts and tables unchecked, this leaves only the two captions visible.
    onAction();
}

void MainTableOdo::update()
{
    if (!instants)
        return;
    // Absent instants read as a default item: all numbers 0.
    const InstantItem mercaptan = instants->value(2);
    const InstantItem odorant = instants->value(3);
    const InstantItem odour = instants->value(21);
    // 'g' with precision 3 gives three significant digits, e.g. 0.012345 shows as 0.0123.
    setCaption(0, tr("Концентрация меркаптановой серы:\n%1 мг/куб.м").arg(mercaptan.lastInstValue, 0, 'g', 3));
    setCaption(1, tr("Концентрация одоранта:\n%1 мг/куб.м\nИнтенсивность запаха:\n%2 балл(0-5)")
                      .arg(odorant.lastInstValue, 0, 'g', 3)
                      .arg(odour.lastInstValue, 0, 'g', -1));
    // 'f' with one decimal: 21.46 shows as 21.5.
    labelTemperature->setText(tr("Температура: %1°C").arg(double(instants->value(8).value), 0, 'f', 1));
    labelFlow->setText(tr("Расход: %1мг/мин").arg(double(instants->value(5).value), 0, 'f', 2));
    labelHumidity->setText(tr("Влажность: %1%").arg(double(instants->value(7).value), 0, 'f', 0));
    labelPressure->setText(tr("Давление: %1кПа").arg(double(instants->value(6).value), 0, 'f', 2));
}
