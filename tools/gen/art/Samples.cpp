// The sample documents, media and albums that ship with the database.
#include "tools/gen/art/GenArt.h"

namespace gen::art {

std::vector<SampleFile> SampleFiles() {
    return {
        {1, u"راهنمای کوتاه تقویم (نمونه)", 1, u".rtf"},
        {2, u"فهرست مناسبت‌های سال (نمونه)", 1, u".rtf"},
        {3, u"پیام خوشامد (صوتی، نمونه)", 2, u".mp3"},
        {4, u"زنگ یادآوری (صوتی، نمونه)", 2, u".mp3"},
    };
}

std::vector<SampleAlbum> SampleAlbums() {
    return {
        {1, u"طبیعت ایران (نمونه)"},
        {2, u"نقش‌های کاشی (نمونه)"},
    };
}

int32_t OccasionSoundNumber() { return 1; }

}  // namespace gen::art
