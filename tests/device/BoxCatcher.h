#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

// Answers every modal message box the way a user would, with its Ok button,
// and keeps what each one showed.
class BoxCatcher : public QObject
{
public:
    struct Box
    {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        QWidget *parent = nullptr;
    };

    BoxCatcher()
    {
        connect(&m_timer, &QTimer::timeout, this, &BoxCatcher::closeActiveBox);
        m_timer.start(5);
    }

    QList<Box> boxes;

private:
    void closeActiveBox()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        boxes.append({box->icon(), box->windowTitle(), box->text(), box->standardButtons(), box->parentWidget()});
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    }

    QTimer m_timer;
};
