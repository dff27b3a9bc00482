// Preloaded (LD_PRELOAD) into the real program under test. It prints every
// top-level window that is shown ("SHOWN:<class>:<title>") and every message
// box ("BOX:<title>|<text>") to stderr and closes the box, so a test can run
// the program headless and read what a user would have seen.
//
// Further steps, each switched on by an environment variable:
// - KSILON_TEST_QUIT_AFTER_SHOW: the first other window shown ends the event
//   loop with code 0.
// - KSILON_TEST_PRESS_CONNECT: the connection dialog's Connect button is
//   pressed once, as soon as the dialog is shown.
// - KSILON_TEST_QUIT_FILE=PATH: once PATH exists, the main window's Exit
//   action is triggered (checked every 50 ms).
// - KSILON_TEST_SCREENSHOT=PATH: KSILON_TEST_SCREENSHOT_DELAY ms (default
//   3000) after the main window was first shown, it is grabbed into PATH
//   (PNG), then "SCREENSHOT:<path>:<ok|failed>:<window title>" is printed.
//   The main window's actions named in KSILON_TEST_TRIGGER (comma-separated
//   object names) are triggered half-way through the delay.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

QMainWindow *mainWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (auto *main = qobject_cast<QMainWindow *>(window))
            return main;
    }
    return nullptr;
}

class Watcher : public QObject
{
public:
    explicit Watcher(QObject *parent) : QObject(parent)
    {
        const QString quitFile = qEnvironmentVariable("KSILON_TEST_QUIT_FILE");
        if (!quitFile.isEmpty()) {
            auto *timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, [timer, quitFile] {
                if (!QFile::exists(quitFile))
                    return;
                QMainWindow *main = mainWindow();
                auto *exitAction = main ? main->findChild<QAction *>(QStringLiteral("actionExit")) : nullptr;
                if (!exitAction)
                    return;
                timer->stop();
                std::fprintf(stderr, "EXIT:actionExit\n");
                std::fflush(stderr);
                exitAction->trigger();
            });
            timer->start(50);
        }
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !object->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(object);
        if (!widget->isWindow())
            return false;
        std::fprintf(stderr, "SHOWN:%s:%s\n", widget->metaObject()->className(),
                     qUtf8Printable(widget->windowTitle()));
        if (auto *box = qobject_cast<QMessageBox *>(widget)) {
            std::fprintf(stderr, "BOX:%s|%s\n", qUtf8Printable(box->windowTitle()),
                         qUtf8Printable(box->text()));
            QTimer::singleShot(0, box, [box] { box->done(QMessageBox::Ok); });
        } else if (qEnvironmentVariableIsSet("KSILON_TEST_QUIT_AFTER_SHOW")) {
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        if (qEnvironmentVariableIsSet("KSILON_TEST_PRESS_CONNECT") && !m_pressed
            && qstrcmp(widget->metaObject()->className(), "DialogModbusConnect") == 0) {
            m_pressed = true;
            QPointer<QWidget> dialog(widget);
            QTimer::singleShot(0, widget, [dialog] {
                auto *button = dialog ? dialog->findChild<QAbstractButton *>(QStringLiteral("pushButtonConnect")) : nullptr;
                if (!button)
                    return;
                std::fprintf(stderr, "PRESSED:pushButtonConnect\n");
                std::fflush(stderr);
                button->click();
            });
        }
        if (qobject_cast<QMainWindow *>(widget) && !m_shotArmed)
            armScreenshot(widget);
        std::fflush(stderr);
        return false;
    }

private:
    void armScreenshot(QWidget *window)
    {
        const QString path = qEnvironmentVariable("KSILON_TEST_SCREENSHOT");
        if (path.isEmpty())
            return;
        m_shotArmed = true;
        bool ok = false;
        int delay = qEnvironmentVariableIntValue("KSILON_TEST_SCREENSHOT_DELAY", &ok);
        if (!ok)
            delay = 3000;
        QPointer<QWidget> target(window);
        QTimer::singleShot(delay / 2, this, [target] {
            const QStringList names = qEnvironmentVariable("KSILON_TEST_TRIGGER").split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (const QString &name : names) {
                if (QAction *action = target ? target->findChild<QAction *>(name) : nullptr)
                    action->trigger();
            }
        });
        QTimer::singleShot(delay, this, [target, path] {
            if (!target)
                return;
            const bool saved = target->grab().save(path, "PNG");
            std::fprintf(stderr, "SCREENSHOT:%s:%s:%s\n", qUtf8Printable(path), saved ? "ok" : "failed",
                         qUtf8Printable(target->windowTitle()));
            std::fflush(stderr);
        });
    }

    bool m_pressed = false;
    bool m_shotArmed = false;
};

void install()
{
    QCoreApplication *app = QCoreApplication::instance();
    app->installEventFilter(new Watcher(app));
}

struct Registrar
{
    Registrar() { qAddPreRoutine(install); }
} registrar;

} // namespace
