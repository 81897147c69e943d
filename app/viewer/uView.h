// The viewer: a dialog that shows a rich-text document (the list of coming
// occasions with their suggested programmes, or one occasion's description
// with a button that plays its sound), saves it as RTF and prints it
// through the print preview.
//
// The occasion on show is remembered with its sound's number, so the play
// button plays that occasion whatever query the program ran since.
#pragma once

#include <cstdint>
#include <functional>

#include <QString>

#include "platform/ui/base/Forms.h"

class QPushButton;
class QRadioButton;

namespace ui {
class TPreviewForm;
class TRichView;
}  // namespace ui

namespace app {

class TProgramData;
class TfPlayer;

// The tag of the link back to the list of coming occasions.
inline constexpr int kBackLinkTag = 2000;

class TfView : public ui::TForm {
public:
    // The player is made after the viewer at start and handed over with
    // SetPlayer; until then the play button plays nothing.
    explicit TfView(TProgramData& Data, QWidget* Parent = nullptr);
    TfView(TProgramData& Data, TfPlayer& Player, QWidget* Parent = nullptr);
    void SetPlayer(TfPlayer& Player) { LPlayer = &Player; }

    // Fills the viewer with occasion EID's title and description (and the
    // back link when BackLink); false, with the viewer unchanged, when its
    // description is blank. Sets the caption and the play button.
    bool ShowOccasion(int32_t EID, bool BackLink);

    // A click on a link: 0 nothing, the back link the coming occasions
    // again (OnComingEvents), any other tag that occasion.
    void ViewRichViewJump(int ItemNo, int Tag);
    // Plays the sound of the occasion on show.
    void RzBitBtn2Click();
    // Saves the document as RTF under a name from the save dialog and
    // opens the file.
    void RzBitBtn1Click();
    // Prints through the print preview.
    void RzBitBtn3Click();

    // The document, caption and window as the coming-occasions list sets them.
    void ShowDocumentWindow(bool Modal);

    // What the back link runs (the gadget's list of coming occasions).
    std::function<void()> OnComingEvents;
    // The save dialog: the chosen name, or empty when cancelled.
    std::function<QString()> OnSaveDialog;
    // Shows the prepared preview (modal by default; tests look at it).
    std::function<void(ui::TPreviewForm&)> OnPreview;
    // Shows the window (tests replace it so that nothing waits).
    std::function<void(bool Modal)> OnShowWindow;

    int32_t ShownFileN() const { return FShownFileN; }
    // The path of the occasion's sound.
    static QString OccasionSoundPath(int32_t FileN);

    ui::TRichView* ViewRichView = nullptr;
    QPushButton* RzBitBtn3 = nullptr;  // print
    QPushButton* RzBitBtn1 = nullptr;  // save as RTF
    QPushButton* RzBitBtn2 = nullptr;  // play the occasion's sound
    QRadioButton* Portrait = nullptr;
    QRadioButton* Landscape = nullptr;

protected:
    void FormFirstShow() override;
    void FormClose(ui::TCloseAction& Action) override;

private:
    TProgramData& FData;
    TfPlayer* LPlayer = nullptr;
    int32_t FShownFileN = 0;
};

}  // namespace app
