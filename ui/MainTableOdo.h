#pragma once

#include "ui/MainTable.h"

class QLabel;

// The odorant analyser: mercaptan sulphur and odorant channels; temperature,
// flow, humidity and pressure in the status bar.
class MainTableOdo : public MainTable
{
    Q_OBJECT

public:
    explicit MainTableOdo(QWidget *parent = nullptr);
    ~MainTableOdo() override;

    void init(InstantList *instants, BaseDev *baseDev, QVector<QAction *> *channelActions,
              QAction *actionGrafiks, QAction *actionTables) override;
    void update() override;

protected:
    // No parent: the status bar takes them; the table deletes them.
    QLabel *labelTemperature;
    QLabel *labelFlow;
    QLabel *labelHumidity;
    QLabel *labelPressure;
};
