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
// - KSILON_TEST_STEPS: steps separated by ";", run one after another (each
//   waits until it can be done; checked every 100 ms):
//     title=TEXT        the main window's title contains TEXT
//     trigger=ACTION    the main window's action is enabled; it is triggered
//                       ("TRIGGERED:<action>")
//     login=NAME:PASS   a login dialog is shown; the two fields are filled and
//                       Enter is pressed ("LOGIN:<name>"; the password is
//                       never printed)
//     sleep=MS          MS milliseconds pass
//     grab=CLASS:PATH   a window of class CLASS is shown; it is grabbed into
//                       PATH ("GRAB:<class>:<ok|failed>:<title>")
//     count=CLASS       "COUNT:<class>:<n>": widgets of that class in the program
//     points=CLASS      "POINTS:<class>:<n>": points of the first curve of the
//                       first plot in the shown window of class CLASS
//     status[=TEXT]     "STATUS:<text>" for every label in the status bar
//                       (with TEXT: once one of them contains TEXT)
//     rows=CLASS[:OBJ]  "ROWS:<class>:<n>": rows of the first item view with
//                       rows (or of the view named OBJ, once it has rows) in
//                       the shown window of class CLASS
//     set=CLASS:OBJ:VAL the user property of widget OBJ in the shown window
//                       of class CLASS takes VAL ("SET:<obj>")
//     click=CLASS:OBJ   button OBJ in the shown window of class CLASS is
//                       clicked ("CLICKED:<obj>")
//   "STEPS:done" follows the last step.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QMainWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QStatusBar>
#include <QWidget>
#include <qcustomplot.h>

#include <algorithm>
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

QWidget *shownWindow(const QString &className)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isVisible() && className == QLatin1String(window->metaObject()->className()))
            return window;
    }
    return nullptr;
}

void say(const QString &line)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(line));
    std::fflush(stderr);
}

// Runs KSILON_TEST_STEPS in order.
class StepRunner : public QObject
{
public:
    explicit StepRunner(QObject *parent) : QObject(parent)
    {
        m_steps = qEnvironmentVariable("KSILON_TEST_STEPS").split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (m_steps.isEmpty())
            return;
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, timer] {
            while (!m_steps.isEmpty() && runStep(m_steps.first())) {
                m_steps.removeFirst();
                m_started = false;
            }
            if (m_steps.isEmpty()) {
                timer->stop();
                say(QStringLiteral("STEPS:done"));
            }
        });
        timer->start(100);
    }

private:
    // True when the step is done.
    bool runStep(const QString &step)
    {
        const QString kind = step.section(QLatin1Char('='), 0, 0);
        const QString arg = step.section(QLatin1Char('='), 1);
        if (!m_started) {
            m_started = true;
            m_clock.start();
        }
        QMainWindow *main = mainWindow();
        if (kind == QLatin1String("sleep"))
            return m_clock.elapsed() >= arg.toInt();
        if (kind == QLatin1String("title"))
            return main && main->windowTitle().contains(arg);
        if (kind == QLatin1String("trigger")) {
            QAction *action = main ? main->findChild<QAction *>(arg) : nullptr;
            if (!action || !action->isEnabled())
                return false;
            say(QStringLiteral("TRIGGERED:") + arg);
            action->trigger();
            return true;
        }
        if (kind == QLatin1String("login")) {
            QWidget *dialog = shownWindow(QStringLiteral("DialogLogin"));
            auto *name = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("lineEditName")) : nullptr;
            auto *password = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("lineEditPassword")) : nullptr;
            auto *enter = dialog ? dialog->findChild<QAbstractButton *>(QStringLiteral("pushButtonEnter")) : nullptr;
            if (!name || !password || !enter)
                return false;
            name->setText(arg.section(QLatin1Char(':'), 0, 0));
            password->setText(arg.section(QLatin1Char(':'), 1));
            say(QStringLiteral("LOGIN:") + name->text());
            enter->click();
            return true;
        }
        if (kind == QLatin1String("grab")) {
            const QString className = arg.section(QLatin1Char(':'), 0, 0);
            QWidget *window = shownWindow(className);
            if (!window)
                return false;
            const bool saved = window->grab().save(arg.section(QLatin1Char(':'), 1), "PNG");
            say(QStringLiteral("GRAB:%1:%2:%3").arg(className, QLatin1String(saved ? "ok" : "failed"),
                                                    window->windowTitle()));
            return true;
        }
        if (kind == QLatin1String("count")) {
            int count = 0;
            for (QWidget *widget : QApplication::allWidgets())
                count += arg == QLatin1String(widget->metaObject()->className()) ? 1 : 0;
            say(QStringLiteral("COUNT:%1:%2").arg(arg).arg(count));
            return true;
        }
        if (kind == QLatin1String("points")) {
            QWidget *window = shownWindow(arg);
            auto *plot = window ? window->findChild<QCustomPlot *>() : nullptr;
            if (!plot || plot->graphCount() == 0)
                return false;
            say(QStringLiteral("POINTS:%1:%2").arg(arg).arg(plot->graph(0)->dataCount()));
            return true;
        }
        const QString className = arg.section(QLatin1Char(':'), 0, 0);
        const QString objectName = arg.section(QLatin1Char(':'), 1, 1);
        if (kind == QLatin1String("rows")) {
            QWidget *window = shownWindow(className);
            if (!window)
                return false;
            for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>()) {
                if (!objectName.isEmpty() && view->objectName() != objectName)
                    continue;
                if (view->model() && view->model()->rowCount() > 0) {
                    say(QStringLiteral("ROWS:%1:%2").arg(className).arg(view->model()->rowCount()));
                    return true;
                }
            }
            return false;
        }
        if (kind == QLatin1String("set")) {
            QWidget *window = shownWindow(className);
            QWidget *widget = window ? window->findChild<QWidget *>(objectName) : nullptr;
            if (!widget)
                return false;
            widget->metaObject()->userProperty().write(widget, arg.section(QLatin1Char(':'), 2));
            say(QStringLiteral("SET:") + objectName);
            return true;
        }
        if (kind == QLatin1String("click")) {
            QWidget *window = shownWindow(className);
            auto *button = window ? window->findChild<QAbstractButton *>(objectName) : nullptr;
            if (!button || !button->isEnabled())
                return false;
            say(QStringLiteral("CLICKED:") + objectName);
            button->click();
            return true;
        }
        if (kind == QLatin1String("status")) {
            if (!main)
                return false;
            const QList<QLabel *> labels = main->statusBar()->findChildren<QLabel *>();
            const bool shown = arg.isEmpty() || std::any_of(labels.cbegin(), labels.cend(), [&arg](QLabel *label) {
                                   return label->text().contains(arg);
                               });
            if (!shown)
                return false;
            for (QLabel *label : labels)
                say(QStringLiteral("STATUS:") + label->text());
            return true;
        }
        say(QStringLiteral("STEP?:") + step);
        return true;
    }

    QStringList m_steps;
    bool m_started = false;
    QElapsedTimer m_clock;
};

class Watcher : public QObject
{
public:
    explicit Watcher(QObject *parent) : QObject(parent)
    {
        new StepRunner(this);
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
