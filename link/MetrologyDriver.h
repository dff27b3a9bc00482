#pragma once

#include <QtGlobal>

class QLibrary;
class QString;

// Checks and loads the maker's metrology library "Tesmar.dll" from the
// application directory; the program does not start without it.
class MetrologyDriver
{
public:
    // 0 on success; -1 after the failure has been shown in an error box.
    int load();
    // The same check and load for a given file and expected CRC; load()
    // passes the library beside the program and the build's CRC.
    int load(const QString &libraryPath, quint16 expectedCrc);

    float ParamFromModbus(float value) const;
    double ParamFromModbus(double value) const;
    float ParamToModbus(float value) const;
    double ParamToModbus(double value) const;
    const char *GetVersion() const;

private:
    using FloatFn = float (*)(float);
    using DoubleFn = double (*)(double);
    using VersionFn = const char *(*)();

    QLibrary *m_library = nullptr;
    FloatFn m_floatFromModbus = nullptr;
    DoubleFn m_doubleFromModbus = nullptr;
    FloatFn m_floatToModbus = nullptr;
    DoubleFn m_doubleToModbus = nullptr;
    VersionFn m_getVersion = nullptr;
};

extern MetrologyDriver metrologyDriver;
