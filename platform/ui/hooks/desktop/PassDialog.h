// The engine's password dialog on the desktop: a small modal dialog that
// asks for the database's password when the one the program holds is
// refused. The text typed is shown masked and goes only to the caller; the
// dialog keeps no copy once it is closed.
#pragma once

#include <string>

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {

class TVOZPassDialog : public QDialog {
public:
    explicit TVOZPassDialog(QWidget* Parent = nullptr);

    QLabel* lbName = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Pass = nullptr;
    QPushButton* cbOk = nullptr;
    QPushButton* cbCancel = nullptr;
};

// Shows the dialog modally with Name above the edit. True, with the text
// typed in Password, when OK was pressed; false (Password untouched) on
// Cancel or when the dialog was closed.
bool PasswordDialog(const std::string& Name, std::string& Password);

}  // namespace ui
