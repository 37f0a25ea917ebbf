#include "platform/plist/cf_xml_depth.h"

namespace {

// Position just past the terminator, or npos when it is missing.
std::size_t SkipPast(std::string_view xml, std::size_t from, std::string_view terminator)
{
    const std::size_t at = xml.find(terminator, from);
    return at == std::string_view::npos ? at : at + terminator.size();
}

// Position of the ">" closing the tag that starts at from; quoted attribute values may
// hold ">". npos when the tag does not end.
std::size_t TagEnd(std::string_view xml, std::size_t from)
{
    char quote = 0;
    for (std::size_t i = from; i < xml.size(); ++i) {
        const char c = xml[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace

bool CfXmlNestingWithin(std::string_view xml, int maxDepth)
{
    int depth = 0;
    std::size_t i = 0;
    while ((i = xml.find('<', i)) != std::string_view::npos) {
        const std::string_view rest = xml.substr(i);
        if (rest.starts_with("<!--")) {
            i = SkipPast(xml, i + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            i = SkipPast(xml, i + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            i = SkipPast(xml, i + 2, "?>");
        } else {
            const std::size_t end = TagEnd(xml, i + 1);
            if (end == std::string_view::npos) return true;  // unfinished: the parser refuses it
            if (rest.starts_with("</")) {
                if (depth > 0) --depth;
            } else if (!rest.starts_with("<!") && xml[end - 1] != '/') {
                if (++depth > maxDepth) return false;
            }
            i = end + 1;
        }
        if (i == std::string_view::npos) return true;
    }
    return true;
}
