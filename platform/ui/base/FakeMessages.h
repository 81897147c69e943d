// A message service for tests: records every box and beep and answers the
// questions from a script (unscripted questions are answered No and
// counted, so that a test notices a question it did not expect).
#pragma once

#include <deque>
#include <vector>

#include "platform/ui/base/Messages.h"

namespace ui {

class TFakeMessages final : public TMessageService {
public:
    struct Shown {
        TMsgKind Kind;
        QString Text;
        QString Caption;
        TMsgButtons Buttons;
    };

    int Show(TMsgKind kind, const QString& text, const QString& caption, TMsgButtons buttons) override {
        FShown.push_back({kind, text, caption, buttons});
        if (buttons == TMsgButtons::Ok) return mrOk;
        if (FAnswers.empty()) {
            ++FUnscripted;
            return mrNo;
        }
        const int answer = FAnswers.front();
        FAnswers.pop_front();
        return answer;
    }
    void Beep() override { ++FBeeps; }

    // The answers of the next questions, in order (mrYes or mrNo).
    void Answer(int result) { FAnswers.push_back(result); }

    const std::vector<Shown>& ShownBoxes() const { return FShown; }
    int Beeps() const { return FBeeps; }
    int Unscripted() const { return FUnscripted; }
    size_t AnswersLeft() const { return FAnswers.size(); }
    void Clear() {
        FShown.clear();
        FAnswers.clear();
        FBeeps = FUnscripted = 0;
    }

private:
    std::vector<Shown> FShown;
    std::deque<int> FAnswers;
    int FBeeps = 0;
    int FUnscripted = 0;
};

}  // namespace ui
