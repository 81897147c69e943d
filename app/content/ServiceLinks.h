// The maker's answering services that the about page of the answering
// centre lists, and the footers of the rulings and questions pages.
#pragma once

#include <QString>

#include <array>

namespace app {

struct TServiceLink {
    QString Name;
    QString Address;  // a web address, opened with the desktop's browser
};

// Rows 1 to 7 of the centre's about page (a link's tag is its row).
const std::array<TServiceLink, 7>& AnsweringServices();
// The heading above them.
QString AnsweringServicesHeading();

// The rulings page's footer (the text-message answering service, tag 2)
// and the questions page's (the answering service, tag 3).
const TServiceLink& RulingsFooter();
const TServiceLink& QuestionsFooter();

}  // namespace app
