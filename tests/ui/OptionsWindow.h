#pragma once

// The options dialog as the user reaches it in the main window, for the
// tests that drive it against the simulator.
#include "WindowRig.h"

#include "device/DialogOptions.h"
#include "link/MbPelkPdu.h"
#include "tests/support/NamedChild.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

// Logs in with the options right and opens the dialog, as the user does.
inline DialogOptions *openOptions(WindowRig &rig)
{
    rig.window->onNewAccessRights(AccessRights(AccessRights::Options));
    rig.action("actionOptions")->trigger();
    return rig.window->findChild<DialogOptions *>();
}

// Connects, opens the dialog as openOptions() does and waits until its
// load has ended: the dialog, or null when that does not come.
inline DialogOptions *openLoaded(WindowRig &rig)
{
    rig.connectAndPoll();
    DialogOptions *dialog = openOptions(rig);
    if (!dialog)
        return nullptr;
    auto *ok = namedChild<QPushButton>(*dialog, "pushButtonOk");
    QElapsedTimer waited;
    waited.start();
    while (!ok->isEnabled() && waited.elapsed() < RigWaitMs)
        QTest::qWait(10);
    return ok->isEnabled() ? dialog : nullptr;
}

// The line above the dialog's buttons.
inline QString message(DialogOptions *dialog)
{
    return namedChild<QLabel>(*dialog, "labelMessage")->text();
}

// The last request of a code that the instrument received.
inline QByteArray lastRequest(const WindowRig &rig, MbPelkPdu::RequestCode code)
{
    for (int i = rig.sim.requests.size() - 1; i >= 0; --i) {
        const QByteArray data = rig.sim.requests.at(i).data();
        if (data.size() > 2 && quint8(data.at(2)) == code)
            return data;
    }
    return QByteArray();
}

// A cell of the limits row of an instant; null while the row is not shown.
inline QTableWidgetItem *limitCell(DialogOptions *dialog, qint64 id, int column)
{
    auto *table = namedChild<QTableWidget>(*dialog, "tableWidgetLimits");
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0)->text().toLongLong() == id)
            return table->item(row, column);
    }
    return nullptr;
}
