#pragma once

#include "link/AccessRights.h"
#include "modbus/qmodbuspdu.h"

#include <QDialog>

class ModbusPelkPdu;
class Ui_DialogLogin;

// Asks for a user name and password, logs in to the instrument with them and
// hands on the rights it grants. Only the MD5 digest of the password leaves
// the program.
class DialogLogin : public QDialog
{
    Q_OBJECT

public:
    explicit DialogLogin(QWidget *parent = nullptr);
    ~DialogLogin() override;

    // Starts a new login with empty fields.
    void reInit();

signals:
    void sendRequest(QModbusRequest request, quint64 *pReqId);
    void onNewAccess(AccessRights newAccessRights);

public slots:
    void onResponse(qulonglong reqId, QString err, ModbusPelkPdu *pPelkPdu);

private slots:
    void on_pushButtonEnter_clicked();
    void on_pushButtonCancel_clicked();

private:
    void showFailure(const QString &text);

    quint64 reqId = 0;
    Ui_DialogLogin *ui;
};
