// Stand-in for the instrument maker's metrology library, with the same five
// exports. It converts nothing unless built with a scale, which tests use to
// prove that a value went through the library.
#include <QtGlobal>

#ifndef TESMAR_SCALE
#define TESMAR_SCALE 1
#endif

#define TESMAR_EXPORT extern "C" Q_DECL_EXPORT

TESMAR_EXPORT float FloatFromModbus(float value)
{
    return value * float(TESMAR_SCALE);
}

TESMAR_EXPORT double DoubleFromModbus(double value)
{
    return value * double(TESMAR_SCALE);
}

TESMAR_EXPORT float FloatToModbus(float value)
{
    return value / float(TESMAR_SCALE);
}

TESMAR_EXPORT double DoubleToModbus(double value)
{
    return value / double(TESMAR_SCALE);
}

#ifndef TESMAR_WITHOUT_VERSION
TESMAR_EXPORT const char *GetVersion()
{
#ifdef TESMAR_NULL_VERSION
    return nullptr;
#else
    return "Tesmar stand-in 1.0";
#endif
}
#endif
