/*
 * The dialog's form is built once in the constructor. reInit fills in every text from application
 * properties, the metrology driver and the language setting each time it is called. The form
 * object is owned here and deleted in the destructor.
 */
#include "ui/DialogAbout.h"

#include "link/MetrologyDriver.h"
#include "ui_DialogAbout.h"

#include <QApplication>
#include <QPixmap>

DialogAbout::DialogAbout(QWidget *parent) : QDialog(parent), ui(new Ui_DialogAbout)
{
    ui->setupUi(this);
}

DialogAbout::~DialogAbout()
{
    delete ui;
}

void DialogAbout::reInit()
{
    // Only an exact match of the Language property with this name picks the Russian logo. Any
    // other value, or none, gives the English one.
    const bool russian = qApp->property("Language").toString() == QStringLiteral("Русский");
    ui->labelPelk->setPixmap(QPixmap(russian ? QStringLiteral(":/rec/ico/PELK_ru.bmp")
                                             : QStringLiteral(":/rec/ico/PELK_en.bmp")));

    ui->labelProductName->setText(tr("ПО \"Ксилон\": версия %1.%2.%3.%4").arg(2).arg(0).arg(7).arg(170));

    // The checksum is shown as four upper-case hex digits with leading zeros. 0x1a2 becomes 01A2,
    // and the text around it adds a leading 0 and a trailing H. A missing property converts to 0,
    // which shows as 0000.
    const QString crc =
        QStringLiteral("%1").arg(qApp->property("TesmarCrc").toUInt(), 4, 16, QLatin1Char('0')).toUpper();
    // A library may give no version text at all.
    const char *version = metrologyDriver.GetVersion();
    ui->labelMetrologyPart->setText(tr("\"Tesmar.dll\": версия %1, контрольная сумма 0%2H")
                                        .arg(version ? QString::fromLatin1(version) : QString(), crc));

    ui->labelRights->setText(QStringLiteral("© 2014–2026 ") + tr("Разработчики программы «Ксилон»"));
    ui->labelCompanyName->setText(tr("Проект «Ксилон», ksilon.example.org"));

    // A property that is not set converts to an empty string, so its field shows empty and the
    // other fields still fill in.
    auto property = [](const char *name) { return qApp->property(name).toString(); };
    ui->labelDeviceDescription->setText(
        tr("Наименование : %1\nСерийный номер : %2\nВерсия микропрограммы: %3 от %4\n\nКонтрольная сумма прибора: %5")
            .arg(property("DeviceModel"), property("DeviceSn"),
                 property("DeviceVersion") + QLatin1Char('.') + property("DeviceSubVersion"), property("DeviceDate"),
                 property("DeviceCrc")));
}
