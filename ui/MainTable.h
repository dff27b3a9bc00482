#pragma once

#include <QPointer>
#include <QVector>
#include <QWidget>

class AnalizListTableModel;
class BaseDev;
class InstantList;
class MainTableRow;
class QAction;
class QGridLayout;

// The centre of the main window: one row per measuring channel (caption,
// trend plot, table of analysis records) and a few readings for the status
// bar. This base has no rows; MainTableOdo and MainTableOxy add them.
class MainTable : public QWidget
{
    Q_OBJECT

public:
    explicit MainTable(QWidget *parent = nullptr);
    // Releases the rows and the status widgets (wherever they stand: deleting
    // them takes them out of the status bar), and unhooks the archive from
    // the models.
    ~MainTable() override;

    // Called once, right after the window has put the table in place.
    virtual void init(InstantList *instants, BaseDev *baseDev, QVector<QAction *> *channelActions,
                      QAction *actionGrafiks, QAction *actionTables);
    // Rewrites the captions and readings from the instant list; after every poll.
    virtual void update();

    // Readings for the window's status bar, in the order they stand there.
    QVector<QWidget *> statusWidgets;
    // One per row, in row order; the archive tells them of new records.
    QVector<AnalizListTableModel *> models;
    QVector<MainTableRow *> rows;

signals:
    // Relays the models' name requests (a direct connection returns the name).
    QString instantName(qulonglong id);

public slots:
    // Shows each channel's caption, plot and table as the actions say.
    void onAction();

protected:
    // A model of `channel` showing `paramId`, owned by the table.
    void addModel(int channel, unsigned long long paramId);
    // A status widget made by the table; the table deletes it.
    void addStatusWidget(QWidget *widget);
    // One row per model, into the grid.
    void buildRows();
    // Channel action `index`, or null when the window gave fewer.
    QAction *channelAction(int index) const;
    // Sets the caption of row `row`, if there is one.
    void setCaption(int row, const QString &text);

    // Column 0 caption, column 1 plot, column 2 table; one grid row per channel.
    QGridLayout *layout;
    InstantList *instants = nullptr;
    QVector<QAction *> *channelActions = nullptr;
    QAction *actionGrafiks = nullptr;
    QAction *actionTables = nullptr;

private:
    // The parameter of each model, in the order of `models`.
    QVector<unsigned long long> paramIds;
    // Guarded: the status bar may go first when the window is destroyed.
    QVector<QPointer<QWidget>> ownedStatusWidgets;
    // Kept only to unhook it from `models` when the table goes.
    QPointer<BaseDev> baseDev;
};
