// Nesting check run before libplist sees an XML property list: libplist parses and frees
// XML recursively, so a deep enough nesting (a few megabytes of "<array>") overflows the
// stack. The check walks the markup the way an XML reader does (comments, CDATA, processing
// instructions and declarations are opaque) and counts open elements.
#pragma once

#include <string_view>

// True when no element of the text lies deeper than maxDepth elements.
bool CfXmlNestingWithin(std::string_view xml, int maxDepth);
