#include "ui/StatusMessageRoom.h"

#include <QEvent>
#include <QSizeGrip>
#include <QStatusBar>

#include <utility>

namespace {

// The status bar's own spacing: before the message, after it, and between
// the widgets on its right.
constexpr int MessageMargins = 6 + 2;
constexpr int WidgetSpacing = 6;

} // namespace

StatusMessageRoom::StatusMessageRoom(QStatusBar *bar) : QObject(bar), bar(bar)
{
    giveWay.setSingleShot(true);
    giveWay.setInterval(GiveWayMs);
    connect(&giveWay, &QTimer::timeout, this, &StatusMessageRoom::fit);
    connect(bar, &QStatusBar::messageChanged, this, &StatusMessageRoom::onMessageChanged);
    bar->installEventFilter(this);
}

StatusMessageRoom::~StatusMessageRoom() = default;

void StatusMessageRoom::setReadings(const QList<QWidget *> &widgets)
{
    // The widgets given way before are no longer in the bar: their owner
    // took them out, and showing them again is not this one's business.
    givenWay.clear();
    readings.clear();
    for (QWidget *widget : widgets)
        readings << widget;
    fit();
}

void StatusMessageRoom::setGiveWayMs(int ms)
{
    giveWay.setInterval(ms);
}

bool StatusMessageRoom::eventFilter(QObject *watched, QEvent *event)
{
    // A new size of the bar or of a reading changes the room.
    if (watched == bar && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        fit();
    return QObject::eventFilter(watched, event);
}

void StatusMessageRoom::onMessageChanged(const QString &message)
{
    if (message.isEmpty())
        giveWay.stop();
    else
        giveWay.start();
    fit();
}

void StatusMessageRoom::fit()
{
    const QString message = bar->currentMessage();
    const bool fits = message.isEmpty() || bar->fontMetrics().horizontalAdvance(message) <= roomBesideReadings();
    const QString tip = fits ? QString() : message;
    if (bar->toolTip() != tip)
        bar->setToolTip(tip);

    if (!fits && giveWay.isActive()) {
        for (const QPointer<QWidget> &widget : qAsConst(readings)) {
            if (widget && !widget->isHidden()) {
                widget->hide();
                givenWay << widget;
            }
        }
        return;
    }
    const QList<QPointer<QWidget>> back = std::exchange(givenWay, {});
    for (const QPointer<QWidget> &widget : back) {
        if (widget)
            widget->show();
    }
}

int StatusMessageRoom::roomBesideReadings() const
{
    int room = bar->width() - MessageMargins;
    for (const QPointer<QWidget> &widget : readings) {
        if (widget && (!widget->isHidden() || givenWay.contains(widget)))
            room -= widget->sizeHint().width() + WidgetSpacing;
    }
    // The grip stands right of the readings, or right of the message alone.
    const QSizeGrip *grip = bar->findChild<QSizeGrip *>();
    if (grip && !grip->isHidden())
        room -= grip->sizeHint().width() + 2 * WidgetSpacing;
    else
        room -= 12 - 2;
    return room;
}
