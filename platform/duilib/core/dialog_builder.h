// CDialogBuilder: builds a control tree from skin XML, read from the window's skin package
// (or given as a string starting with '<'). A <Window> root sets the window's size,
// caption, sizebox, roundcorner, mininfo/maxinfo, its <Font> list and <Default> attribute
// lists, and its first control element becomes the tree; any other root element is itself
// the tree (row templates, sub-layouts). The library's classes come first; other class
// names go to the callback, and an element nobody makes is skipped with its children.
// The parsed markup is kept, so a template is built again without reading or parsing.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/duilib/core/ui_types.h"

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

namespace DuiLib {

class CControlUI;
class CPaintManagerUI;

// Deepest element nesting built; deeper elements are skipped.
constexpr int kMaxControlNesting = 64;

// One element of kept markup with its class name and attributes already in wide text, so
// that building a template again parses and converts nothing.
struct TMarkupElement {
    CDuiString className;
    std::vector<std::pair<CDuiString, CDuiString>> attributes;
    std::vector<TMarkupElement> children;
};

class CMarkup {
public:
    bool IsValid() const { return m_document != nullptr; }
    // Parses; false (and not valid) on malformed or oversized text.
    bool Load(const std::string& utf8);
    const pugi::xml_document* Document() const { return m_document.get(); }
    // The document element and everything below it (null when not valid).
    const TMarkupElement* Root() const { return m_root.get(); }

private:
    std::shared_ptr<pugi::xml_document> m_document;
    std::shared_ptr<TMarkupElement> m_root;
};

class CDialogBuilder {
public:
    // xml: a skin-relative file name (one without a folder is looked for in the skin path
    // first), or markup starting with '<'. type is accepted for the
    // program's calls and not used: files always come from the skin package.
    CControlUI* Create(const CDuiString& xml, const wchar_t* type = nullptr, IDialogBuilderCallback* callback = nullptr,
                       CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);
    // Builds again from the kept markup.
    CControlUI* Create(IDialogBuilderCallback* callback = nullptr, CPaintManagerUI* manager = nullptr,
                       CControlUI* parent = nullptr);
    // Builds the root element of the kept markup alone, without its children (a library class
    // only; null for a <Window> root): the rows of large lists whose content is lent.
    CControlUI* CreateShell(CPaintManagerUI* manager = nullptr);
    // Gives a control made by the caller the root element's attributes, as CreateShell does
    // (false without kept markup or for a <Window> root): row classes of the program's own.
    bool DressShell(CControlUI& shell, CPaintManagerUI* manager = nullptr);
    CMarkup* GetMarkup() { return &m_markup; }

private:
    CControlUI* BuildChildren(const TMarkupElement& element, CControlUI* parent, int depth);
    CControlUI* BuildOne(const TMarkupElement& element, int depth);
    void ApplyAttributes(const TMarkupElement& element, CControlUI& control);
    void ApplyWindow(const pugi::xml_node& window);

    CMarkup m_markup;
    IDialogBuilderCallback* m_callback = nullptr;
    CPaintManagerUI* m_manager = nullptr;
};

// Adds the <Font> children of a <Window> element to the window's fonts.
void ApplyFontList(const pugi::xml_node& window, CPaintManagerUI& pm);

// One of the library's own controls by class name (any case), or null.
CControlUI* CreateBuiltinControl(const CDuiString& className);

}  // namespace DuiLib
