// The main window's to-do page: the grid of tbToDo (active rows coloured)
// and the insert, edit and delete buttons, which refuse managed rows and a
// read-only database and reopen the to-do query after a delete.
#pragma once

#include <functional>

#include <QPushButton>
#include <QWidget>

#include "app/todo/TodoPageData.h"
#include "platform/ui/dbaware/DBGrid.h"

namespace app {

class TfTodoIns;

class TTodoPage : public QWidget {
public:
    explicit TTodoPage(const TTodoPageData& Data, QWidget* Parent = nullptr);

    ui::TDBGrid* DBGrid2;
    QPushButton* AdvGlowButton4;  // insert
    QPushButton* AdvGlowButton5;  // edit
    QPushButton* AdvGlowButton6;  // delete

    void AdvGlowButton4Click();
    void AdvGlowButton5Click();
    void AdvGlowButton6Click();

    // Shows the editor modally (a test replaces it to act on the editor).
    std::function<void(TfTodoIns& Editor)> ShowEditor;

private:
    void RunEditor(bool DoPlay);
    bool RefusedReadOnly() const;
    TTodoPageData FData;
};

}  // namespace app
