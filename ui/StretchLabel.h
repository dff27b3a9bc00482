#pragma once

#include <QLabel>

class QResizeEvent;

// A label whose font follows its rectangle: the text is drawn as large as
// fits, so a channel caption fills whatever room the layout gives it.
class StretchLabel : public QLabel
{
public:
    explicit StretchLabel(QWidget *parent = nullptr);
    ~StretchLabel() override;

    // Hides QLabel::setText: a new text is fitted at once.
    void setText(const QString &text);
    // Fits the pixel size of the font to the current text and size.
    void fontResize();

protected:
    void resizeEvent(QResizeEvent *event) override;
};
