#pragma once

#include "TempArchive.h"
#include "archive/BaseDev.h"
#include "device/InstantList.h"
#include "ui/MainTable.h"

#include <QAction>
#include <QVector>

#include <memory>

// What a main table's init takes, made fresh for each test: an archive in a
// temporary folder, an instant list, and the checkable channel, charts and
// tables actions.
struct MainTableParts
{
    std::unique_ptr<TempArchive> archive;
    std::unique_ptr<InstantList> instants;
    std::unique_ptr<QAction> actions[5]; // channels 1..3, charts, tables
    QVector<QAction *> channels;

    void make()
    {
        archive = std::make_unique<TempArchive>();
        instants = std::make_unique<InstantList>();
        channels.clear();
        for (auto &action : actions) {
            action = std::make_unique<QAction>();
            action->setCheckable(true);
        }
        for (int i = 0; i < 3; ++i)
            channels.append(actions[i].get());
    }

    QAction *charts() const { return actions[3].get(); }
    QAction *tables() const { return actions[4].get(); }

    // As the window does: the archive reaches the table's models, then init.
    void initTable(MainTable *table)
    {
        archive->base()->mainTableModels = &table->models;
        table->init(instants.get(), archive->base(), &channels, charts(), tables());
    }

    void release()
    {
        channels.clear();
        for (auto &action : actions)
            action.reset();
        instants.reset();
        archive.reset();
    }
};
