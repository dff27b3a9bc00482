/*
 * Verifies and loads the metrology library that converts parameter values to and from their Modbus
 * form, and exposes it through the global metrologyDriver. load() builds the library path beside
 * the executable and passes the build's expected CRC to load(path, crc). That overload checksums
 * the file, refuses it on a mismatch, loads it and resolves five exports into member pointers. The
 * conversion wrappers call those pointers when they are set and otherwise return the input
 * unchanged, so load must succeed before values are converted.
 */
#include "MetrologyDriver.h"

#include "link/Utils.h"
#include "modbus/modbuscrc.h"
#include "tesmarcrc.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibrary>
#include <QVariant>

#include <limits>

#ifndef TARGET_DEVICE_TYPE
#error "TARGET_DEVICE_TYPE must name the target system"
#endif

// Single instance, shared through the extern declaration in the header.
MetrologyDriver metrologyDriver;

namespace {

const char *const LibraryName = "Tesmar.dll";

// Empty on success, else the reason naming the missing export.
template <typename Fn>
QString resolve(QLibrary *library, const char *name, Fn &fn)
{
    fn = reinterpret_cast<Fn>(library->resolve(name));
    if (fn)
        return QString();
    return QStringLiteral("Cannot resolve symbol \"%1\" in %2").arg(QLatin1String(name), library->fileName());
}

} // namespace

int MetrologyDriver::load()
{
    const QString target = QStringLiteral(TARGET_DEVICE_TYPE);
    // The define is also checked at run time: any value other than WINDOWS or LINUX is refused
    // with an error box.
    if (target != QLatin1String("WINDOWS") && target != QLatin1String("LINUX")) {
        Utils::showError(QStringLiteral("Error: TARGET_DEVICE_TYPE: %1").arg(target));
        return -1;
    }
    const QString path = QCoreApplication::applicationDirPath() + QLatin1Char('/')
        + QLatin1String(LibraryName);
    return load(path, KSILON_TESMAR_CRC);
}

int MetrologyDriver::load(const QString &path, quint16 expectedCrc)
{
    // Seeded with 0xFFFF; each call receives the value so far, so the pieces are summed in file
    // order.
    quint16 crc = 0xFFFF;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            Utils::showError(QStringLiteral("Error: Not found file: %1").arg(path));
            return -1;
        }
        // The byte count of the check is 32-bit: a file of 2 GiB or more
        // cannot be checked whole. The rest is read piece by piece, so its
        // size never decides an allocation.
        const qint64 size = file.size();
        bool whole = size >= 0 && size <= std::numeric_limits<qint32>::max();
        QByteArray piece(64 * 1024, Qt::Uninitialized);
        // Ends once all bytes are read or a read fails. A read of 0 bytes before the expected size
        // also counts as a failure, for example if the file shrinks.
        for (qint64 left = size; whole && left > 0;) {
            const qint64 got = file.read(piece.data(), qMin<qint64>(left, piece.size()));
            whole = got > 0;
            if (whole) {
                crc = ModbusCrc::compute(piece.constData(), got, crc);
                left -= got;
            }
        }
        if (!whole) {
            Utils::showError(QStringLiteral("Error reading file: %1").arg(path));
            return -1;
        }
    }

    if (crc != expectedCrc) {
        Utils::showError(QStringLiteral("Error crc of %1").arg(path));
        return -1;
    }
    // The expected CRC is published as the application property "TesmarCrc" only after the check
    // passes.
    qApp->setProperty("TesmarCrc", int(expectedCrc));

    m_library = new QLibrary(path);
    if (!m_library->load()) {
        Utils::showError(QStringLiteral("Error loading Tesmar.dll :%1").arg(m_library->errorString()));
        return -1;
    }
    // Every export must be there: a wrapper never calls through a null pointer.
    const QStringList missing = {
        resolve(m_library, "FloatFromModbus", m_floatFromModbus),
        resolve(m_library, "DoubleFromModbus", m_doubleFromModbus),
        resolve(m_library, "FloatToModbus", m_floatToModbus),
        resolve(m_library, "DoubleToModbus", m_doubleToModbus),
        resolve(m_library, "GetVersion", m_getVersion),
    };
    // All five exports are resolved before this loop, and the first missing one in list order is
    // reported.
    for (const QString &reason : missing) {
        if (!reason.isEmpty()) {
            Utils::showError(QStringLiteral("Error loading Tesmar.dll :%1").arg(reason));
            return -1;
        }
    }
    // Returns 0 only after the file check, the load and all five exports have succeeded.
    return 0;
}

// Without a loaded library (load never succeeded) the wrappers convert nothing.
float MetrologyDriver::ParamFromModbus(float value) const
{
    return m_floatFromModbus ? m_floatFromModbus(value) : value;
}

double MetrologyDriver::ParamFromModbus(double value) const
{
    return m_doubleFromModbus ? m_doubleFromModbus(value) : value;
}

float MetrologyDriver::ParamToModbus(float value) const
{
    return m_floatToModbus ? m_floatToModbus(value) : value;
}

double MetrologyDriver::ParamToModbus(double value) const
{
    return m_doubleToModbus ? m_doubleToModbus(value) : value;
}

const char *MetrologyDriver::GetVersion() const
{
    // Returns an empty string when GetVersion was not resolved.
    return m_getVersion ? m_getVersion() : "";
}
