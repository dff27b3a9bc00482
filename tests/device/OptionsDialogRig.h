#pragma once

// The options dialog wired the way the main window's options action wires
// it: a parent window, the four lists loaded from a simulated instrument,
// requests and answers through the bus fake.
#include "device/DialogOptions.h"
#include "device/InstantList.h"
#include "device/ModesList.h"
#include "device/OptionsList.h"
#include "device/SettingsList.h"
#include "link/DeviceType.h"
#include "link/ModbusPelkPdu.h"
#include "tests/support/NamedChild.h"
#include "tests/support/sim/SimBus.h"
#include "tests/support/sim/SimInstrument.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include <memory>

// A request as text: its code, then each payload byte for the short ones
// ("0", "20/0", "22/1/40/0/0/0", "7/2"); the long ones by code and the
// first two payload bytes ("3/4/1": group 4, one option).
inline QString optionsRequestText(const QModbusRequest &request)
{
    const QByteArray data = request.data();
    if (data.size() < 3)
        return QStringLiteral("?");
    QString text = QString::number(quint8(data.at(2)));
    const int last = data.size() > 9 ? 5 : data.size();
    for (int i = 3; i < last; ++i)
        text += QLatin1Char('/') + QString::number(quint8(data.at(i)));
    return text;
}

struct OptionsDialogRig
{
    SimInstrument sim;
    SimBus bus{&sim};
    QWidget window;
    InstantList instants;
    ModesList modes;
    OptionsList options;
    SettingsList settings;
    std::unique_ptr<DialogOptions> dialog;
    QStringList statusLines;
    int loadedUpTo = 0; // requests that the lists' load sent

    explicit OptionsDialogRig(int deviceType = DeviceType::Kestra, quint16 version = 3, quint16 subVersion = 7)
    {
        sim.fillDemo();
        sim.instants.drift = false;
        setInstrument(deviceType, version, subVersion);
        bus.attach(&instants);
        bus.attach(&modes);
        bus.attach(&options);
        bus.attach(&settings);
    }

    ~OptionsDialogRig()
    {
        dialog.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void setInstrument(int deviceType, quint16 version, quint16 subVersion)
    {
        qApp->setProperty("DeviceType", deviceType);
        qApp->setProperty("DeviceVersion", int(version));
        qApp->setProperty("DeviceSubVersion", int(subVersion));
    }

    void setOptions(const QVector<SimSettings::Option> &list)
    {
        sim.setBlock(MbPelkPdu::SubRequest, MbPelkPdu::GetOptions, SimSettings::OptionsBlockId,
                     {SimSettings::OptionRecordSize, SimSettings::optionRecords(list)});
    }

    // The lists as the main window loads them for a new instrument.
    void loadLists()
    {
        const bool wasDeferred = bus.deferred;
        bus.deferred = false;
        modes.reload();
        instants.load();
        options.load();
        settings.load();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bus.deferred = wasDeferred;
        loadedUpTo = sim.requests.size();
    }

    // Creates the dialog as the options action does the first time, then
    // reopens it; returns when the load has ended.
    void create()
    {
        dialog.reset(new DialogOptions(&instants, &modes, &options, &settings, &window));
        QObject::connect(dialog.get(), &DialogOptions::sendRequest, &bus, &SimBus::sendRequest);
        QObject::connect(&bus, &SimBus::onResponse, dialog.get(), &DialogOptions::onResponse);
        QObject::connect(dialog.get(), &DialogOptions::sendToStatusLine,
                         [this](QString message) { statusLines << message; });
    }

    void open()
    {
        if (!dialog)
            create();
        mark();
        if (dialog->isHidden())
            dialog->reInit();
        dialog->show();
        QTRY_VERIFY_WITH_TIMEOUT(loadEnded(), 10000);
    }

    void loadAndOpen()
    {
        loadLists();
        open();
    }

    bool loadEnded() const { return okButton()->isEnabled(); }

    // Requests from here on are the ones requests() lists.
    void mark() { m_mark = sim.requests.size(); }

    QStringList requests() const
    {
        QStringList texts;
        for (int i = m_mark; i < sim.requests.size(); ++i)
            texts << optionsRequestText(sim.requests.at(i));
        return texts;
    }

    // Codes of the requests sent, options requests with their group ("3:5").
    QStringList codes() const
    {
        QStringList texts;
        for (const QByteArray &data : requestBytes()) {
            const int code = quint8(data.at(2));
            texts << (code == MbPelkPdu::SetOptions ? QStringLiteral("3:%1").arg(quint8(data.at(3)))
                                                    : QString::number(code));
        }
        return texts;
    }

    // The codes() of the write requests only.
    QStringList writeCodes() const
    {
        QStringList texts;
        for (const QString &code : codes()) {
            if (QStringList({"13", "11", "1", "21", "8"}).contains(code) || code.startsWith(QStringLiteral("3:")))
                texts << code;
        }
        return texts;
    }

    // The codes() of the requests before the first write.
    QStringList readCodesBeforeWrite() const
    {
        const QStringList all = codes();
        const QStringList writes = writeCodes();
        return writes.isEmpty() ? all : QStringList(all.mid(0, all.indexOf(writes.first())));
    }

    QList<QByteArray> requestBytes() const
    {
        QList<QByteArray> all;
        for (int i = m_mark; i < sim.requests.size(); ++i)
            all << sim.requests.at(i).data();
        return all;
    }

    // The write requests only: a part is read again before it is written.
    QList<QByteArray> writeBytes() const
    {
        QList<QByteArray> writes;
        for (const QByteArray &data : requestBytes()) {
            const int code = quint8(data.at(2));
            if (code == MbPelkPdu::SetLimits || code == MbPelkPdu::SetSettings || code == MbPelkPdu::SetUarts
                || code == MbPelkPdu::SetAdresIP || code == MbPelkPdu::SetModbusTable
                || code == MbPelkPdu::SetOptions)
                writes << data;
        }
        return writes;
    }

    // Presses Ok and, on a deferred bus, waits until the chain has ended.
    void pressOk()
    {
        mark();
        keepStatusMark();
        QTest::mouseClick(okButton(), Qt::LeftButton);
        if (bus.deferred)
            QTRY_VERIFY_WITH_TIMEOUT(!saving(), 10000);
    }

    // A save chain ends with the progress bar hidden, or with a status line.
    bool saving() const { return dialog && !progressBar()->isHidden() && statusLines.size() == m_statusMark; }

    template <typename T>
    T *widget(const char *name) const
    {
        return namedChild<T>(*dialog, name);
    }

    QPushButton *okButton() const { return widget<QPushButton>("pushButtonOk"); }
    QProgressBar *progressBar() const { return widget<QProgressBar>("progressBar"); }
    QTableWidget *limitsTable() const { return widget<QTableWidget>("tableWidgetLimits"); }
    QTableWidget *modbusTable() const { return widget<QTableWidget>("tableWidgetModbus"); }
    // The line above the buttons where the dialog says what it refused or could not load.
    QString message() const { return widget<QLabel>("labelMessage")->text(); }

    // The limits row of an instant, -1 when it is not listed.
    int limitsRow(qint64 id) const
    {
        QTableWidget *table = limitsTable();
        for (int row = 0; row < table->rowCount(); ++row) {
            if (table->item(row, 0)->text().toLongLong() == id)
                return row;
        }
        return -1;
    }

    void keepStatusMark() { m_statusMark = statusLines.size(); }

    int m_mark = 0;
    int m_statusMark = 0;
};
