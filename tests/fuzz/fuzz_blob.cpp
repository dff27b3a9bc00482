// Arbitrary chunk answers through the block reader. Input: one byte that
// picks the request (modes, options or chromatogram data), then chunk
// payloads, each preceded by its 16-bit little-endian length.
#include "link/ModbusBlob.h"
#include "link/ModbusPelkPdu.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // These are static so the QCoreApplication is built once across all fuzz inputs, since only
    // one may exist per process.
    static int argc = 1;
    static char name[] = "fuzz_blob";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    if (size < 1)
        return 0;
    struct Kind
    {
        MbPelkPdu::RequestCode code;
        qint8 subCode;
        unsigned recordSize;
    };
    static const Kind kinds[] = {{MbPelkPdu::SubRequest, 1, 69}, {MbPelkPdu::SubRequest, 21, 77},
                                 {MbPelkPdu::GetArchData, 7, 1}};
    // The first byte picks one of the three kinds, for example 4 % 3 picks the third.
    const Kind kind = kinds[data[0] % 3];

    quint64 counter = 0;
    quint64 owned = 0;
    bool loaded = false;
    auto *blob = new ModbusBlob(kind.code, kind.subCode, 3, kind.recordSize);
    // Each request gets the next counter value, so counter always holds the id of the latest
    // request.
    QObject::connect(blob, &ModbusBlob::sendRequest, [&counter](QModbusRequest, quint64 *pReqId) {
        *pReqId = ++counter;
    });
    QObject::connect(blob, &ModbusBlob::onLoaded, [&loaded](qulonglong, QString, QByteArray *block) {
        loaded = true;
        delete block;
    });
    blob->load(&owned);

    size_t pos = 1;
    // Feeding stops once onLoaded fires or fewer than two bytes remain for a length.
    while (!loaded && pos + 2 <= size) {
        const size_t length = size_t(data[pos]) | size_t(data[pos + 1]) << 8;
        pos += 2;
        // The chunk is clamped to the bytes that remain: a length of 500 with 10 bytes left takes
        // 10.
        const size_t take = length < size - pos ? length : size - pos;
        ModbusPelkPdu pdu;
        pdu.pelkCode = kind.code;
        pdu.SubCode = kind.code == MbPelkPdu::SubRequest ? MbPelkPdu::SubRequestCode(kind.subCode)
                                                         : MbPelkPdu::NoSubRequest;
        pdu.payload = QByteArray(reinterpret_cast<const char *>(data + pos), int(take));
        pos += take;
        // Each chunk answers the latest request.
        blob->onResponse(counter, QString(), &pdu);
    }
    if (!loaded)
        delete blob;
    // Runs any pending deleteLater deletions so that nothing from this input outlives it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
