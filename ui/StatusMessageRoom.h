#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QStatusBar;
class QWidget;

// Lets the user read the status bar's message although the readings on its
// right (the instrument's values and clock) leave it little room: a new
// message that does not fit beside them has the bar to itself for a while,
// the readings giving way, and a message that does not fit beside the
// readings shows whole in the bar's tool tip for as long as it stands.
class StatusMessageRoom : public QObject
{
    Q_OBJECT

public:
    static constexpr int GiveWayMs = 10000;

    // Watches the bar's message; the bar is the parent.
    explicit StatusMessageRoom(QStatusBar *bar);
    ~StatusMessageRoom() override;

    // The widgets that stand on the right of the bar from now on; those of
    // before have been taken out of it by their owner.
    void setReadings(const QList<QWidget *> &widgets);
    // How long the readings give way to a new message.
    void setGiveWayMs(int ms);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onMessageChanged(const QString &message);
    // Hides or shows the readings and sets the tool tip for the message.
    void fit();
    // The width that the message has left of the readings when they show.
    int roomBesideReadings() const;

    QStatusBar *bar;
    QList<QPointer<QWidget>> readings;
    QList<QPointer<QWidget>> givenWay; // the readings hidden here
    QTimer giveWay;
};
