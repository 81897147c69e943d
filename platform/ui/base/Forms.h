// The window base and the application object that creates the windows.
//
// The program creates its data module and every window once, at start, in
// a fixed order; an error in one creation handler is shown in the error box
// and start-up goes on with the next one, so the program still comes up
// (with that window's work undone). The first window created is the main
// window: closing it ends the program, closing any other only hides it.
#pragma once

#include <memory>
#include <type_traits>
#include <vector>

#include <QWidget>

#include "platform/ui/base/Barrier.h"
#include "platform/ui/base/Messages.h"

class QEventLoop;
class QShortcut;

namespace ui {

// What a window's close handler may ask for.
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// Anything the application creates: it runs DoCreate once, right after
// construction, behind the exception barrier.
class TCreatable {
public:
    virtual ~TCreatable() = default;

protected:
    virtual void DoCreate() {}
    friend class TApplication;
};

// Holds no windows; its creation handler sets up the program's data.
class TDataModule : public TCreatable {
protected:
    virtual void DataModuleCreate() {}
    void DoCreate() override { DataModuleCreate(); }
};

class TForm : public QWidget, public TCreatable {
public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    // Shows the window modally and returns its modal result once it is
    // closed or a result is set (closing gives mrCancel). The windows on
    // show meanwhile are disabled, those shown later are not
    // (WindowModality.h).
    int ShowModal();
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int result);
    bool Modal() const { return FModalLoop != nullptr; }

    // Shows the window, brings it to the front and gives it the focus.
    void Activate();

    // Shows the window and brings it to the front without taking the focus
    // (an alarm over whatever the user is doing). Shown while a modal window
    // runs it takes input like any window shown then (WindowModality.h).
    void Show();

    // Escape closes the window, wherever its focus is: a window the user
    // only reads (a viewer, a card) needs no close control of its own when
    // no window manager draws one.
    void SetCloseOnEscape(bool on);

protected:
    // The documented handlers; each runs behind the exception barrier.
    virtual void FormCreate() {}
    virtual void FormShow() {}
    virtual void FormActivate() {}
    virtual void FormClose(TCloseAction& action) { (void)action; }
    // The work a window created hidden at start-up leaves until it is first
    // shown (its pictures, a month's fill), so that the start does not wait
    // for windows the user may never open. Runs once, behind the exception
    // barrier, right before the window first becomes visible (show, modal
    // show, activation alike), so it is never seen unprepared.
    virtual void FormFirstShow() {}

    void DoCreate() override { FormCreate(); }
    void setVisible(bool visible) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    int FModalResult = 0;
    QEventLoop* FModalLoop = nullptr;
    bool FFirstShown = false;
    QShortcut* FEscape = nullptr;
};

class TApplication {
public:
    TApplication();
    // Destroys what it created in the reverse order of creation.
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Constructs a T and runs its creation handler. An error in the handler
    // is shown and the object is kept (its handler stopped at that step);
    // an error in the constructor is shown and gives nullptr. The first
    // window created becomes the main window.
    template <class T, class... Args>
    T* CreateForm(Args&&... args) {
        std::unique_ptr<T> object;
        if (!Guarded([&] { object = std::make_unique<T>(std::forward<Args>(args)...); })) return nullptr;
        T* result = object.get();
        Adopt(std::move(object), AsForm(result));
        Guarded([&] { static_cast<TCreatable*>(result)->DoCreate(); });
        return result;
    }

    TForm* MainForm() const { return FMainForm; }

    // Runs the event loop until Terminate; returns at once when Terminate
    // came before (a creation handler may end the program that way).
    void Run();
    void Terminate();
    bool Terminated() const { return FTerminated; }
    bool Running() const { return FRunning; }

private:
    template <class T>
    static TForm* AsForm(T* object) {
        if constexpr (std::is_base_of_v<TForm, T>) return object;
        else return nullptr;
    }
    void Adopt(std::unique_ptr<TCreatable> object, TForm* form);

    std::vector<std::unique_ptr<TCreatable>> FObjects;
    TForm* FMainForm = nullptr;
    bool FTerminated = false;
    bool FRunning = false;
};

// The application object in use (the one constructed last), or nullptr.
TApplication* Application();

}  // namespace ui
