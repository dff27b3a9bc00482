#pragma once

#include "TempArchive.h"
#include "device/InstantList.h"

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

    void release()
    {
        channels.clear();
        for (auto &action : actions)
            action.reset();
        instants.reset();
        archive.reset();
    }
};
