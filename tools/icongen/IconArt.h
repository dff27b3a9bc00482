#pragma once

#include <QImage>
#include <QString>

// The program's pictures, painted from simple shapes. Every icon is laid out
// on a 24 x 24 grid and scaled, so one drawing serves all sizes.
namespace IconArt {

QImage windowIcon(int size);   // chromatogram peaks on a dark tile
QImage history(int size);      // clock hands inside a backward arrow
QImage clock(int size);        // clock face
QImage stop(int size);
QImage play(int size);
QImage automatic(int size);    // letter A
QImage channel(int size, int number);
QImage chart(int size);
QImage table(int size);
QImage gasCylinder(int size);

// The about box logo: the window emblem and the program's name in the given
// lettering on white, without alpha.
QImage logo(int width, int height, const QString& name);

}
