// icongen: draws the program's icons and the about box logos into
// resources/ico/. The pictures are our own, painted from simple shapes with
// QPainter; the resulting files are kept in the repository, so a normal build
// never runs this tool. To redraw them after changing a drawing:
//
//     cmake --build <build dir> --target redraw_icons
//
// or run the built tool by hand: ksilon_icongen <repo>/resources/ico
// It needs no display (it picks the offscreen platform) and uses the
// DejaVu Sans font for the digits and the name in the logos.

#include "tools/icongen/IcoFile.h"
#include "tools/icongen/IconArt.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTextStream>

#include <functional>

namespace {

bool save(const QDir& dir, const QString& name, const QImage& img, const char* format)
{
    const QString path = dir.filePath(name);
    if (!img.save(path, format)) {
        QTextStream(stderr) << "cannot write " << path << '\n';
        return false;
    }
    return true;
}

}

int main(int argc, char* argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: ksilon_icongen <output dir>\n";
        return 2;
    }
    const QDir dir(args.at(1));
    if (!dir.exists()) {
        QTextStream(stderr) << "no such directory: " << dir.path() << '\n';
        return 2;
    }

    // Tool-bar icons, 24 x 24 with alpha.
    const struct {
        const char* name;
        std::function<QImage(int)> draw;
    } icons[] = {
        { "history24_h.png", IconArt::history },
        { "timer24_h.png", IconArt::clock },
        { "stop_blue24_h.png", IconArt::stop },
        { "auto_h.png", IconArt::automatic },
        { "play_blue24_h.png", IconArt::play },
        { "channel1.png", [](int s) { return IconArt::channel(s, 1); } },
        { "channel2.png", [](int s) { return IconArt::channel(s, 2); } },
        { "channel3.png", [](int s) { return IconArt::channel(s, 3); } },
        { "chart.png", IconArt::chart },
        { "table.png", IconArt::table },
        { "pgs.png", IconArt::gasCylinder },
    };
    bool ok = true;
    for (const auto& icon : icons)
        ok = save(dir, QString::fromLatin1(icon.name), icon.draw(24), "PNG") && ok;

    // The window icon in the sizes that title bars, task bars and the file
    // manager ask for.
    QList<QImage> sizes;
    for (int s : { 16, 24, 32, 48, 64 })
        sizes.append(IconArt::windowIcon(s));
    QString error;
    if (!IcoFile::write(dir.filePath(QStringLiteral("DravoOPC.ico")), sizes, &error)) {
        QTextStream(stderr) << "cannot write DravoOPC.ico: " << error << '\n';
        ok = false;
    }

    // About box logos: 119 x 54, 24-bit BMP (no alpha), one per lettering.
    const QImage::Format rgb = QImage::Format_RGB888;
    ok = save(dir, QStringLiteral("PELK_ru.bmp"),
              IconArt::logo(119, 54, QStringLiteral("Ксилон")).convertToFormat(rgb), "BMP") && ok;
    ok = save(dir, QStringLiteral("PELK_en.bmp"),
              IconArt::logo(119, 54, QStringLiteral("Ksilon")).convertToFormat(rgb), "BMP") && ok;
    return ok ? 0 : 1;
}
