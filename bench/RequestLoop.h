#pragma once

#include "modbus/qmodbusreply.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

// Requests one after the other for `seconds`, each sent from the handler of
// the answer before it; every reply is released the way the program's request
// worker releases it. Returns the answers that `good` accepts; the time taken
// goes to `elapsedMs`.
inline int requestLoop(const std::function<QModbusReply *()> &send,
                       const std::function<bool(const QModbusReply *)> &good, double seconds, qint64 *elapsedMs)
{
    QElapsedTimer clock;
    clock.start();
    int done = 0;
    QEventLoop loop;
    std::function<void()> next = [&] {
        if (clock.elapsed() >= seconds * 1000) {
            loop.quit();
            return;
        }
        QModbusReply *reply = send();
        if (!reply) {
            loop.quit();
            return;
        }
        QObject::connect(reply, &QModbusReply::finished, reply, [&, reply] {
            if (reply->error() == QModbusDevice::NoError && good(reply))
                ++done;
            QObject::disconnect(reply, &QModbusReply::finished, nullptr, nullptr);
            reply->deleteLater();
            next();
        });
    };
    QTimer::singleShot(0, &loop, next);
    loop.exec();
    *elapsedMs = clock.elapsed();
    return done;
}
