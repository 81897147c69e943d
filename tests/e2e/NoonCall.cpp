// Prints the noon call of Saturday 1402/01/05 and its reminder, as the
// program's own prayer routine gives them for a place: "HH:MM:SS HH:MM".
// Usage: e2e_noon_call <latitude> <longitude> <reminder lead minutes>
#include <cstdio>
#include <cstdlib>

#include "calendar/AzanTime.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateTime.h"

namespace {

class Lead final : public cal::SettingsReader {
public:
    explicit Lead(int32_t minutes) : FMinutes(minutes) {}
    int32_t AzanToDoTime() const override { return FMinutes; }

private:
    int32_t FMinutes;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: e2e_noon_call <latitude> <longitude> <lead minutes>\n");
        return 2;
    }
    // Mid-morning of 2023-03-25 (1402/01/05): the next call is the noon one.
    rtl::FixedClock clock(rtl::EncodeDate(2023, 3, 25) + rtl::EncodeTime(9, 0, 0, 0));
    rtl::ScopedClock installed(clock);
    cal::TPrayerState state;
    state.Latitude = std::atof(argv[1]);
    state.Longitude = std::atof(argv[2]);
    const Lead lead(std::atoi(argv[3]));
    cal::SetAzanTime(state, lead, 5, 1, 1402);
    if (state.AzanType != 2) {
        std::fprintf(stderr, "e2e_noon_call: the next call at 09:00 is not the noon one (%d)\n", state.AzanType);
        return 1;
    }
    std::printf("%s %s\n", state.AzanTime.c_str(), state.AzanToDo.c_str());
    return 0;
}
