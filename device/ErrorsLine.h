#pragma once

#include <QComboBox>

class InstantList;

// The error line of the main window: one entry per condition that the
// instrument's 64-bit error word reports, hidden while the word is 0.
class ErrorsLine : public QComboBox
{
    Q_OBJECT

public:
    explicit ErrorsLine(QWidget *parent = nullptr);
    ~ErrorsLine() override;

    // Rebuilds the entries when the word differs from the one shown.
    void setErrCode(unsigned long long errCode);

    // Names the instants of the limit bits; set by the main window.
    InstantList *instants = nullptr;

protected:
    // The entries are translated texts: a language change rebuilds them
    // (after the main form has retranslated its own placeholder items).
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void addOldLumoEntries(unsigned long long word);
    void addKestrinEntries(unsigned long long word);
    void addCommonEntries(unsigned long long word, int type);
    void addLimitEntries(unsigned long long word);

    unsigned long long errCode = 0;
};
