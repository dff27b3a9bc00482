/*
 * Reports presses and double clicks as signals that carry the label, and colours the text through
 * a style sheet.
 */
#include "clickablelabel.h"

ClickableLabel::~ClickableLabel() = default;

void ClickableLabel::setTextColor(QColor color)
{
    setStyleSheet(QStringLiteral("QLabel { color: rgb(%1, %2, %3);}")
                      .arg(color.red())
                      .arg(color.green())
                      .arg(color.blue()));
}

void ClickableLabel::mousePressEvent(QMouseEvent *)
{
    emit clicked(this);
}

void ClickableLabel::mouseDoubleClickEvent(QMouseEvent *)
{
    emit doubleClicked(this);
}
