#pragma once

#include "SimAccess.h"
#include "SimArchives.h"
#include "SimConfig.h"
#include "SimInstants.h"
#include "SimSettings.h"
#include "SimValves.h"
#include "link/MbPelkCodes.h"
#include "modbus/qmodbuspdu.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

#include <optional>

// A simulated analyser: answers the function 65 requests from a state that a
// test sets, and injects faults on demand. The fronts (bus fake, TCP, RTU)
// only carry its answers.
class SimInstrument
{
public:
    enum class Fault {
        None,
        Exception,      // answer 0xC1 with exceptionCode
        NoAnswer,       // stay silent
        ShortPayload,   // a well-framed answer with half its payload
        WrongPelkCode,  // the answer carries another request code
        DropConnection, // network fronts close the link instead of answering
        AnswerLost,     // carry the request out, then stay silent
        ExceptionAfterCarriedOut, // carry the request out, then answer 0xC1 with exceptionCode
        LostThenException, // carry the request out and stay silent; answer the next copy of it
                           // with 0xC1 and exceptionCode, without acting on that copy
        LateAnswer      // carry the request out, answer it lateAnswerMs later (see Outcome::delayMs)
    };

    struct Script
    {
        qint64 id = 0;
        QString name;
        quint16 crc = 0;
    };

    // A block read chunk by chunk (modes, options, chromatogram data).
    struct Block
    {
        quint32 recordSize = 1;
        QByteArray records;
    };

    // Identification.
    quint8 byte0 = 0;
    quint8 byte2 = 0;
    quint64 serial = 1234567;
    QString model = QStringLiteral("ОДОРАНТ");
    quint16 version = 3;
    quint16 subVersion = 7;
    QString date = QStringLiteral("14.12.2026");
    quint16 crc = 0x1A2B;
    QVector<Script> scripts;

    int recordsPerChunk = 14;
    int exceptionCode = 4;
    int lateAnswerMs = 0;
    // While set, identification requests go unanswered, as from an
    // instrument still silent after its link has come back.
    bool identificationHeld = false;

    // What the instrument reports in every poll and what its commands change.
    struct Live
    {
        quint32 clock = 1765718100; // device wall clock counted as UTC
        qint64 currentMode = 0;
        qint8 runState = 0;         // 0 stopped, 1 and 5 running
        quint64 errorWord = 0;
    } live;

    // The state of each area of the protocol, kept in the area's own file.
    SimInstants instants;
    SimSettings settings;
    SimValves valves;
    SimArchives archives;
    SimAccess access;
    SimConfig config;

    // Fills every area with a plausible instrument, for the program a person runs.
    void fillDemo();

    // Every request received, in order.
    QList<QModbusRequest> requests;

    void setBlock(MbPelkPdu::RequestCode code, qint8 subCode, qint64 blobId, const Block &block);
    // The block is gone: its chunk requests are refused with exception 1.
    void removeBlock(MbPelkPdu::RequestCode code, qint8 subCode, qint64 blobId);

    // One fault met by a request for a block's chunk; Exception answers with
    // its own code.
    struct BlockFault
    {
        Fault fault = Fault::None;
        int exceptionCode = 4;
    };
    // The next requests for the chunks of one block meet these faults, one
    // each in order; after them the block is served as usual. The faults set
    // with setFault come first.
    void setBlockFaults(MbPelkPdu::RequestCode code, qint8 subCode, qint64 blobId, const QList<BlockFault> &faults);

    // The next `times` requests (-1: all) whose request code is `pelkCode`
    // (-1: any) and whose sub-code is `subCode` (-1: any) get `fault`, once
    // `after` such requests have been served as usual.
    void setFault(Fault fault, int times = -1, int pelkCode = -1, int subCode = -1, int after = 0);
    void clearFault() { setFault(Fault::None); }

    // What to do with one request: the answer, or nothing.
    struct Outcome
    {
        std::optional<QModbusResponse> response;
        bool dropConnection = false;
        // The fronts send the answer this late. The serial front sends it
        // sooner when another request comes first: just before that one's
        // answer, as a late answer lands while the next request is asked.
        int delayMs = 0;
    };
    Outcome handle(const QModbusRequest &request);

    int countOf(MbPelkPdu::RequestCode code, int subCode = -1) const;

private:
    static quint64 blockKey(MbPelkPdu::RequestCode code, qint8 subCode, qint64 blobId);
    std::optional<QByteArray> answerPayload(MbPelkPdu::RequestCode code, qint8 subCode, const QByteArray &payload);
    QByteArray identification() const;
    // One answer function per area, each in its area's file; nullopt: the
    // request is not one the area serves (answered with exception 1).
    std::optional<QByteArray> answerInstants(MbPelkPdu::RequestCode code, const QByteArray &payload);
    std::optional<QByteArray> answerSettings(MbPelkPdu::RequestCode code, qint8 subCode, const QByteArray &payload);
    std::optional<QByteArray> answerValves(qint8 subCode, const QByteArray &payload);
    std::optional<QByteArray> answerArchives(MbPelkPdu::RequestCode code, qint8 subCode, const QByteArray &payload);
    std::optional<QByteArray> answerAccess(const QByteArray &payload);
    std::optional<QByteArray> answerConfig(MbPelkPdu::RequestCode code, const QByteArray &payload);
    void fillDemoInstants();
    void fillDemoSettings();
    void fillDemoValves();
    void fillDemoArchives();
    void fillDemoAccess();
    void fillDemoConfig();
    std::optional<QByteArray> chunk(MbPelkPdu::RequestCode code, qint8 subCode, const QByteArray &header) const;
    Fault takeFault(int pelkCode, int subCode);
    BlockFault takeBlockFault(MbPelkPdu::RequestCode code, qint8 subCode, const QByteArray &payload);

    QHash<quint64, Block> m_blocks;
    std::optional<QByteArray> m_refuseCopyOf; // the request whose next copy is refused
    Fault m_fault = Fault::None;
    int m_faultTimes = 0;
    int m_faultCode = -1;
    int m_faultSubCode = -1;
    int m_faultAfter = 0;
    QHash<quint64, QList<BlockFault>> m_blockFaults;
};
