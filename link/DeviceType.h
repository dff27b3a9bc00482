#pragma once

#include <QString>

// The kind of the connected instrument, kept as an int in the application
// property "DeviceType".
namespace DeviceType {

enum : int {
    Unknown = -1,
    Lumo = 0,
    Kestra = 1,
    Brisa = 2,
    Kestrin = 3,
    Zorvex = 4,
    Quarn = 5,
    Harlen = 6,
    Pleko = 7,
    Quendra = 8, // never produced by detection
    Sendra = 9,
    Oberan = 10,
    Vantor = 11
};

// The kind from the model text of the identification answer: exact,
// case-sensitive; Unknown for any other text.
int fromModel(const QString &model);

} // namespace DeviceType
