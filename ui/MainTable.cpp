/*
 * Base of the main-window tables. Subclasses queue models and status widgets in their
 * constructors; init then stores the window's pointers and hooks its actions, and buildRows turns
 * each model into a grid row of caption, plot and table. onAction maps the checked state of the
 * channel, chart and table actions onto each row's widgets, and the destructor deletes the rows
 * and the owned status widgets.
 */
#include "ui/MainTable.h"

#include "archive/AnalizListTableModel.h"
#include "archive/BaseDev.h"
#include "ui/MainTableRow.h"
#include "ui/StretchLabel.h"

#include <QAction>
#include <QGridLayout>
#include <qcustomplot.h>

MainTable::MainTable(QWidget *parent)
    : QWidget(parent), layout(new QGridLayout(this))
{
}

MainTable::~MainTable()
{
    // The archive outlives a replaced table; it must not reach its models.
    if (baseDev && baseDev->mainTableModels == &models)
        baseDev->mainTableModels = nullptr;
    // Rows are QObjects made with no parent, so nothing else deletes them.
    qDeleteAll(rows);
    rows.clear();
    // A QPointer reads null once its widget is gone, and deleting null does nothing.
    for (const QPointer<QWidget> &widget : qAsConst(ownedStatusWidgets))
        delete widget.data();
}

void MainTable::init(InstantList *instants, BaseDev *baseDev, QVector<QAction *> *channelActions,
                     QAction *actionGrafiks, QAction *actionTables)
{
    this->instants = instants;
    this->baseDev = baseDev;
    this->channelActions = channelActions;
    this->actionGrafiks = actionGrafiks;
    this->actionTables = actionTables;

    // Every action drives the same slot, which re-reads them all, so the order they fire in does
    // not matter.
    if (channelActions) {
        for (QAction *action : qAsConst(*channelActions))
            connect(action, &QAction::triggered, this, &MainTable::onAction);
    }
    if (actionGrafiks)
        connect(actionGrafiks, &QAction::triggered, this, &MainTable::onAction);
    if (actionTables)
        connect(actionTables, &QAction::triggered, this, &MainTable::onAction);

    // Column 0 gets a stretch factor of 50; the others keep the default.
    layout->setColumnStretch(0, 50);
}

void MainTable::update()
{
    // The base only numbers the captions; the subclasses override this with real readings.
    for (int i = 0; i < rows.size(); ++i)
        setCaption(i, QStringLiteral("Label for channel %1").arg(i));
}

void MainTable::onAction()
{
    if (!channelActions)
        return;
    const bool charts = actionGrafiks && actionGrafiks->isChecked();
    const bool tables = actionTables && actionTables->isChecked();
    // Actions and rows may differ in number; only the common part is touched, e.g. three actions
    // and two rows set rows 0 and 1.
    const int count = qMin(channelActions->size(), rows.size());
    for (int i = 0; i < count; ++i) {
        const QAction *action = channelActions->at(i);
        const bool shown = action && action->isChecked();
        MainTableRow *row = rows.at(i);
        row->label->setVisible(shown);
        // A plot or table needs both its row's action and the global chart or table action; the
        // caption needs only its row's action.
        row->plot->setVisible(shown && charts);
        row->table->setVisible(shown && tables);
    }
}

void MainTable::addModel(int channel, unsigned long long paramId)
{
    auto *model = new AnalizListTableModel(channel, paramId, this);
    connect(model, &AnalizListTableModel::instantName, this, &MainTable::instantName);
    models.append(model);
    paramIds.append(paramId);
}

void MainTable::addStatusWidget(QWidget *widget)
{
    statusWidgets.append(widget);
    ownedStatusWidgets.append(widget);
}

void MainTable::buildRows()
{
    for (int i = 0; i < models.size(); ++i) {
        // paramIds is filled alongside models in addModel, so index i names the parameter of model
        // i.
        auto *row = new MainTableRow(models.at(i), paramIds.at(i), this);
        rows.append(row);
        layout->addWidget(row->label, i, 0);
        layout->addWidget(row->plot, i, 1);
        layout->addWidget(row->table, i, 2);
    }
}

QAction *MainTable::channelAction(int index) const
{
    // QVector::value returns the given default, null, for an index out of range.
    return channelActions ? channelActions->value(index, nullptr) : nullptr;
}

void MainTable::setCaption(int row, const QString &text)
{
    if (row >= 0 && row < rows.size())
        rows.at(row)->label->setText(text);
}
