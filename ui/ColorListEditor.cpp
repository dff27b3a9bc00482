/*
 * A combo box whose items are QColor's named colours in the order that list gives, each holding
 * its colour in the decoration role. That role serves both as the swatch and as the value that
 * color and setColor read and match.
 */
#include "ui/ColorListEditor.h"

ColorListEditor::ColorListEditor(QWidget *parent) : QComboBox(parent)
{
    const QStringList names = QColor::colorNames();
    for (int i = 0; i < names.size(); ++i) {
        insertItem(i, names.at(i));
        setItemData(i, QColor(names.at(i)), Qt::DecorationRole);
    }
}

QColor ColorListEditor::color() const
{
    // With no current item, the index is -1 and the data is invalid, which gives an invalid
    // QColor.
    const QVariant data = itemData(currentIndex(), Qt::DecorationRole);
    return data.canConvert<QColor>() ? data.value<QColor>() : QColor();
}

void ColorListEditor::setColor(const QColor &color)
{
    // findData returns -1 for an unlisted colour, which clears the selection. When several names
    // share one colour value, the first of them is selected.
    setCurrentIndex(findData(color, Qt::DecorationRole, Qt::MatchExactly));
}
