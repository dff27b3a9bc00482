// Preloaded (LD_PRELOAD) into the real program under test. It prints every
// top-level window that is shown ("SHOWN:<class>:<title>") and every message
// box ("BOX:<title>|<text>") to stderr and closes the box, so a test can run
// the program headless and read what a user would have seen. With
// KSILON_TEST_QUIT_AFTER_SHOW set, the first other window shown ends the
// event loop with code 0.
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class Watcher : public QObject
{
public:
    using QObject::QObject;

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
        std::fflush(stderr);
        return false;
    }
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
