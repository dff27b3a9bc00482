/*
 * Sends a login request built from the name and password fields, then waits for the answer whose
 * request number matches the one the send wrote into reqId. A matching answer with no transport or
 * decode error hands the granted rights on and hides the dialog; any error shows a message box and
 * leaves the dialog open for another try.
 */
#include "ui/DialogLogin.h"

#include "link/MbPelkPdu.h"
#include "link/ModbusPelkPdu.h"
#include "ui_DialogLogin.h"

#include <QMessageBox>

DialogLogin::DialogLogin(QWidget *parent) : QDialog(parent), ui(new Ui_DialogLogin)
{
    ui->setupUi(this);
}

DialogLogin::~DialogLogin()
{
    delete ui;
}

void DialogLogin::reInit()
{
    ui->lineEditName->clear();
    ui->lineEditPassword->clear();
}

void DialogLogin::on_pushButtonEnter_clicked()
{
    MbPelkPdu::ReqGetAccess request;
    request.login = ui->lineEditName->text();
    request.password = ui->lineEditPassword->text();
    // Each press replaces the pending number: only the latest answer counts.
    emit sendRequest(QModbusRequest(MbPelkPdu::toPdu(request)), &reqId);
}

void DialogLogin::on_pushButtonCancel_clicked()
{
    // A login already sent is not withdrawn; its answer still counts.
    hide();
}

void DialogLogin::onResponse(qulonglong id, QString err, ModbusPelkPdu *pPelkPdu)
{
    // Zero means no send has numbered a request yet, so an answer carrying 0 never matches an
    // unset reqId.
    if (id == 0 || id != reqId)
        return;
    if (!err.isEmpty()) {
        showFailure(err);
        return;
    }
    MbPelkPdu::RespGetAccess answer;
    // The transport error is checked first; only a clean answer is decoded, and a decode failure
    // is reported the same way.
    const QString decodeErr = MbPelkPdu::fromPdu(pPelkPdu, &answer);
    if (!decodeErr.isEmpty()) {
        showFailure(decodeErr);
        return;
    }
    emit onNewAccess(answer.rights);
    hide();
}

void DialogLogin::showFailure(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, tr("Ошибка запроса прав доступа!"), text, QMessageBox::Ok, this);
    box.exec();
}
