/*
 * A QLabel that keeps QLabel's constructors and sends itself with each press or double click, so a
 * receiver can tell which label it was.
 */
#pragma once

#include <QColor>
#include <QLabel>

class QMouseEvent;

// A label that reports mouse presses as signals.
class ClickableLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;
    ~ClickableLabel() override;

    // Replaces the whole style sheet, and alpha is dropped.
    void setTextColor(QColor color);

signals:
    void clicked(ClickableLabel *label);
    void doubleClicked(ClickableLabel *label);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};
