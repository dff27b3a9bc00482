#pragma once

#include <QColor>
#include <QComboBox>

// A combo box of the named colours, each with its swatch; an item editor for
// colour values (its user property is the colour).
class ColorListEditor : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor USER true)

public:
    explicit ColorListEditor(QWidget *parent = nullptr);

    // Invalid when the current item carries no colour.
    QColor color() const;
    // Selects the item of exactly this colour; none when no item has it.
    void setColor(const QColor &color);
};
