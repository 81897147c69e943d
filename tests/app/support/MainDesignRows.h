// A complete main-window design (tbMainDesign rows 1 to 47, tbPic 6 to
// 29) for the tests, in the geometry the shipped design uses.
#pragma once

namespace apptest {

class TSqliteProgramData;

void AddMainDesign(TSqliteProgramData& Data);

}  // namespace apptest
