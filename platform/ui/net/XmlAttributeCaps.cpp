#include "platform/ui/net/XmlAttributeCaps.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/ui/net/XmlDocument.h"

namespace ui {

namespace {

class TAttributeCounter {
public:
    TAttributeCounter(const QByteArray& Data, int MaxAttributes, int MaxNamespaces)
        : FData(Data.constData(), static_cast<size_t>(Data.size())), FMaxAttributes(MaxAttributes),
          FMaxNamespaces(MaxNamespaces) {}

    // Text and markup from Begin to End: a document, or an entity's value.
    void Content(size_t Begin, size_t End) {
        size_t i = Begin;
        while (i < End) {
            const size_t lt = FData.substr(0, End).find('<', i);
            if (lt == std::string_view::npos) return;
            if (StartsWith(lt, End, "<!--")) i = After(lt + 4, End, "-->");
            else if (StartsWith(lt, End, "<![CDATA[")) i = After(lt + 9, End, "]]>");
            else if (StartsWith(lt, End, "<?")) i = After(lt + 2, End, "?>");
            else if (StartsWith(lt, End, "<!")) i = DocumentType(lt + 2, End);
            else i = Tag(lt + 1, End);
        }
    }

private:
    bool StartsWith(size_t At, size_t End, std::string_view What) const {
        return End - At >= What.size() && FData.compare(At, What.size(), What) == 0;
    }

    // Just past the first What from At, or End when there is none.
    size_t After(size_t At, size_t End, std::string_view What) const {
        const size_t found = FData.substr(0, End).find(What, At);
        return found == std::string_view::npos ? End : found + What.size();
    }

    // A quoted literal opening at At: just past its closing quote.
    size_t Literal(size_t At, size_t End) const {
        const size_t close = FData.substr(0, End).find(FData[At], At + 1);
        return close == std::string_view::npos ? End : close + 1;
    }

    // A start or end tag whose name begins at At: counts the attributes
    // (each stands before an '=' outside quotes) and returns past its '>'.
    size_t Tag(size_t At, size_t End) {
        int attributes = 0, namespaces = 0;
        size_t nameStart = At, nameEnd = At;
        bool inName = false;
        for (size_t i = At; i < End; ++i) {
            const char c = FData[i];
            if (c == '"' || c == '\'') {
                i = Literal(i, End) - 1;
                inName = false;
                continue;
            }
            if (c == '>') return i + 1;
            if (c == '=') {
                ++attributes;
                const std::string_view name = FData.substr(nameStart, nameEnd - nameStart);
                if (name == "xmlns" || name.substr(0, 6) == "xmlns:") ++namespaces;
                if (attributes > FMaxAttributes)
                    Refuse(At, "more than " + std::to_string(FMaxAttributes) + " attributes");
                if (namespaces > FMaxNamespaces)
                    Refuse(At, "more than " + std::to_string(FMaxNamespaces) + " namespace declarations");
                inName = false;
                continue;
            }
            const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
            if (space || c == '/' || c == '<') {
                inName = false;
                continue;
            }
            if (!inName) nameStart = i;
            inName = true;
            nameEnd = i + 1;
        }
        return End;
    }

    // A declaration after "<!": quoted literals (an entity's value is read
    // for tags), an internal subset in brackets with its comments and
    // processing instructions, up to the '>' outside both.
    size_t DocumentType(size_t At, size_t End) {
        int depth = 0;
        for (size_t i = At; i < End; ++i) {
            const char c = FData[i];
            if (c == '"' || c == '\'') {
                const size_t close = Literal(i, End);
                Content(i + 1, close > i + 1 ? close - 1 : close);
                i = close - 1;
            } else if (c == '[') {
                ++depth;
            } else if (c == ']') {
                depth = std::max(0, depth - 1);
            } else if (c == '<' && StartsWith(i, End, "<!--")) {
                i = After(i + 4, End, "-->") - 1;
            } else if (c == '<' && StartsWith(i, End, "<?")) {
                i = After(i + 2, End, "?>") - 1;
            } else if (c == '>' && depth == 0) {
                return i + 1;
            }
        }
        return End;
    }

    [[noreturn]] void Refuse(size_t At, const std::string& What) const {
        const auto line = 1 + std::count(FData.begin(), FData.begin() + static_cast<std::ptrdiff_t>(At), '\n');
        throw EXmlError("An element of the XML document has " + What + " (line " + std::to_string(line) + ")");
    }

    std::string_view FData;
    int FMaxAttributes, FMaxNamespaces;
};

}  // namespace

void CheckAttributeCaps(const QByteArray& Data, int MaxAttributes, int MaxNamespaceDeclarations) {
    TAttributeCounter(Data, MaxAttributes, MaxNamespaceDeclarations).Content(0, static_cast<size_t>(Data.size()));
}

}  // namespace ui
