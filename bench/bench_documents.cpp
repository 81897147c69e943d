// Reading documents and feeds from outside: an RTF document with a new
// text style in every run (each run a size and colour of its own), one
// with a colour table of as many entries, each used by a run, and a feed
// with one element of many attributes, and feeds of many elements each at
// the attribute cap. Each doubles its input up to the cap that bounds it
// (the RTF reader's size cap holds far more than the largest here; the
// feed's 256 attributes per element and 4 MB); the time per style, colour,
// attribute or element stays the same at every size (the complexity line
// shows it). A feed over the attribute cap is refused, in time linear in
// its size.
#include <benchmark/benchmark.h>

#include <QByteArray>

#include "app/feeds/FeedReader.h"
#include "platform/ui/net/XmlDocument.h"
#include "platform/ui/richtext/RVDocument.h"
#include "platform/ui/richtext/Rtf.h"

namespace {

QByteArray Number(int64_t n) { return QByteArray::number(qlonglong(n)); }

// Styles distinct runs: sizes and colours drawn from a table of
// ceil(styles / 8) colours, so that every run has a look of its own.
QByteArray RtfWithStyles(int64_t Styles) {
    const int64_t colours = (Styles + 7) / 8;
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1256{\\fonttbl{\\f0 Tahoma;}}{\\colortbl;";
    for (int64_t c = 0; c < colours; ++c)
        rtf += "\\red" + Number(c % 256) + "\\green" + Number(c / 256 % 256) + "\\blue" + Number(c / 65536) + ";";
    rtf += "}\\pard ";
    for (int64_t i = 0; i < Styles; ++i)
        rtf += "{\\fs" + Number(16 + 2 * (i % 8)) + "\\cf" + Number(1 + i / 8) + " s}";
    return rtf + "\\par}";
}

// A colour table of Colours entries, each used by one run.
QByteArray RtfWithColours(int64_t Colours) {
    QByteArray rtf = "{\\rtf1\\ansi{\\colortbl;";
    for (int64_t c = 0; c < Colours; ++c)
        rtf += "\\red" + Number(c % 256) + "\\green" + Number(c / 256 % 256) + "\\blue" + Number(c / 65536) + ";";
    rtf += "}\\pard ";
    for (int64_t c = 0; c < Colours; ++c) rtf += "{\\cf" + Number(c + 1) + " c}";
    return rtf + "\\par}";
}

QByteArray Element(int64_t Attributes) {
    QByteArray item = "<item><title";
    for (int64_t a = 0; a < Attributes; ++a) item += " a" + Number(a) + "=\"v\"";
    return item + ">t</title><link>http://a.example/</link></item>";
}

QByteArray Feed(int64_t Elements, int64_t Attributes) {
    const QByteArray item = Element(Attributes);
    QByteArray feed = "<?xml version=\"1.0\"?><rss><channel><title>t</title>";
    for (int64_t e = 0; e < Elements; ++e) feed += item;
    return feed + "</channel></rss>";
}

void ReadRtf(benchmark::State& State, const QByteArray& Rtf) {
    size_t styles = 0;
    for (auto _ : State) {
        ui::TRVDocument d;
        ui::LoadRTF(d, Rtf);
        styles = d.Style().TextStyles.size();
    }
    State.SetComplexityN(State.range(0));
    State.counters["styles"] = double(styles);
    State.counters["MB"] = double(Rtf.size()) / 1e6;
}

void BM_RtfDistinctStyles(benchmark::State& State) { ReadRtf(State, RtfWithStyles(State.range(0))); }
void BM_RtfColourTable(benchmark::State& State) { ReadRtf(State, RtfWithColours(State.range(0))); }

void ParseFeed(benchmark::State& State, const QByteArray& Data) {
    int64_t items = 0;
    bool refused = false;
    for (auto _ : State) {
        try {
            items = int64_t(app::ParseFeed(Data, ui::TXmlDocument::kDefaultMaxBytes).size());
        } catch (const ui::EXmlError&) {
            refused = true;
        }
    }
    State.SetComplexityN(State.range(0));
    State.counters["items"] = double(items);
    State.counters["refused"] = refused ? 1 : 0;
    State.counters["MB"] = double(Data.size()) / 1e6;
}

// One element, its attributes doubling up to the cap.
void BM_FeedAttributesOfOneElement(benchmark::State& State) { ParseFeed(State, Feed(1, State.range(0))); }
// Elements at the cap, doubling up to the feed's size cap.
void BM_FeedElementsAtTheCap(benchmark::State& State) {
    ParseFeed(State, Feed(State.range(0), ui::TXmlDocument::kMaxAttributes));
}
// One element far over the cap (up to 204,800 attributes, 2.3 MB): refused.
void BM_FeedOverTheCapRefused(benchmark::State& State) { ParseFeed(State, Feed(1, State.range(0))); }

}  // namespace

BENCHMARK(BM_RtfDistinctStyles)->RangeMultiplier(2)->Range(2000, 128000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_RtfColourTable)->RangeMultiplier(2)->Range(1000, 64000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_FeedAttributesOfOneElement)->RangeMultiplier(2)->Range(8, ui::TXmlDocument::kMaxAttributes)->Complexity(benchmark::oN);
BENCHMARK(BM_FeedElementsAtTheCap)->RangeMultiplier(2)->Range(16, 1024)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_FeedOverTheCapRefused)->RangeMultiplier(2)->Range(3200, 204800)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
