#pragma once

#include "ui/MainTable.h"

class QLabel;

// The oxygen analyser: two measuring channels and the calibration row;
// temperature and flow in the status bar.
class MainTableOxy : public MainTable
{
    Q_OBJECT

public:
    explicit MainTableOxy(QWidget *parent = nullptr);
    ~MainTableOxy() override;

    void init(InstantList *instants, BaseDev *baseDev, QVector<QAction *> *channelActions,
              QAction *actionGrafiks, QAction *actionTables) override;
    void update() override;

protected:
    // No parent: the status bar takes them; the table deletes them.
    QLabel *labelTemperature;
    QLabel *labelFlow;
};
