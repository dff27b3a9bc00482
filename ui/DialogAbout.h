#pragma once

#include <QDialog>

class Ui_DialogAbout;

// The program's version, the metrology library's version and checksum, the
// maker's logo and lines, and the instrument identified last.
class DialogAbout : public QDialog
{
    Q_OBJECT

public:
    explicit DialogAbout(QWidget *parent = nullptr);
    ~DialogAbout() override;

    // Refills every text from the current state; called before each showing.
    void reInit();

private:
    Ui_DialogAbout *ui;
};
