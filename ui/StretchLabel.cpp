#include "StretchLabel.h"

#include <QFontMetrics>

StretchLabel::StretchLabel(QWidget *parent)
    : QLabel(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

StretchLabel::~StretchLabel() = default;

void StretchLabel::setText(const QString &text)
{
    QLabel::setText(text);
    fontResize();
}

void StretchLabel::resizeEvent(QResizeEvent *)
{
    fontResize();
}

void StretchLabel::fontResize()
{
    QFont font = this->font();
    // A font given in points starts from a small pixel size.
    if (font.pixelSize() == -1)
        font.setPixelSize(2);

    const QString label = text();
    const auto measure = [&font, &label] { return QFontMetrics(font).size(0, label); };
    const auto fits = [this](const QSize &s) { return s.width() <= width() && s.height() <= height(); };
    const auto inside = [this](const QSize &s) { return s.width() < width() && s.height() < height(); };

    QSize size = measure();
    if (size.width() == 0)
        return;

    if (!fits(size)) {
        while (!fits(size) && font.pixelSize() > 1) {
            font.setPixelSize(font.pixelSize() - 1);
            size = measure();
        }
    } else if (inside(size)) {
        // A line of text is never lower than its pixel size, so growing past
        // the label's height cannot fit; the bound also ends the loop for a
        // font whose rendering stops growing.
        while (inside(size) && font.pixelSize() <= height()) {
            font.setPixelSize(font.pixelSize() + 1);
            size = measure();
        }
        if (!fits(size))
            font.setPixelSize(font.pixelSize() - 1);
    }
    setFont(font);
}
