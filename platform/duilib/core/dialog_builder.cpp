/*
 * Turns skin XML into control trees. CMarkup::Load parses UTF-8 text with pugixml and copies the
 * document element into a TMarkupElement tree of wide strings, cut at kMaxControlNesting.
 * CDialogBuilder::Create takes the text from a string or from the skin package, loads it, then
 * builds from the kept tree, so later builds reuse it without parsing again. BuildOne makes each
 * control from the builtin table or the callback, builds and adds its children, then applies
 * default attribute lists and the element's own attributes. For a <Window> root, ApplyWindow first
 * sets the manager's window settings, fonts and defaults; m_callback and m_manager are set by each
 * build call and read all through it.
 */
#include "platform/duilib/core/dialog_builder.h"

#include <pugixml.hpp>

#include <cwctype>
#include <functional>
#include <unordered_map>

#include "platform/text/utf.h"
#include "platform/duilib/controls/attribute_values.h"
#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/combo.h"
#include "platform/duilib/controls/edit.h"
#include "platform/duilib/controls/gif_anim.h"
#include "platform/duilib/controls/list.h"
#include "platform/duilib/controls/picture.h"
#include "platform/duilib/core/paint_manager.h"
#include "platform/duilib/controls/progress.h"
#include "platform/duilib/core/text_markers.h"

namespace DuiLib {

namespace {

CDuiString Wide(const char* utf8) { return Utf8ToWide(utf8 != nullptr ? utf8 : ""); }

CDuiString Lower(CDuiString text)
{
    // Each character is lowered with towlower, so "VerticalLayout" and "VERTICALLAYOUT" both
    // become "verticallayout" and match the table's lower-case keys.
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

template <class T>
CControlUI* Make()
{
    return new T();
}

}  // namespace

CControlUI* CreateBuiltinControl(const CDuiString& className)
{
    // Built once, on first use. Keys must stay lower case because lookups are lowered; "label" and
    // "text" both make a CLabelUI.
    static const std::unordered_map<CDuiString, CControlUI* (*)()> kClasses = {
        {L"control", Make<CControlUI>},
        {L"container", Make<CContainerUI>},
        {L"verticallayout", Make<CVerticalLayoutUI>},
        {L"horizontallayout", Make<CHorizontalLayoutUI>},
        {L"tablayout", Make<CTabLayoutUI>},
        {L"label", Make<CLabelUI>},
        {L"text", Make<CLabelUI>},
        {L"button", Make<CButtonUI>},
        {L"option", Make<COptionUI>},
        {L"checkbox", Make<CCheckBoxUI>},
        {L"combo", Make<CComboUI>},
        {L"edit", Make<CEditUI>},
        {L"progress", Make<CProgressUI>},
        {L"slider", Make<CSliderUI>},
        {L"list", Make<CListUI>},
        {L"listheader", Make<CListHeaderUI>},
        {L"listheaderitem", Make<CListHeaderItemUI>},
        {L"listlabelelement", Make<CListLabelElementUI>},
        {L"listcontainerelement", Make<CListContainerElementUI>},
        {L"picture", Make<CPictureUI>},
        {L"gifanim", Make<CGifAnimUI>},
    };
    auto it = kClasses.find(Lower(className));
    // An unknown name gives null, which BuildOne and CreateShell read as "not a library class".
    // Each hit is a new control that the caller owns.
    return it == kClasses.end() ? nullptr : it->second();
}

void ApplyFontList(const pugi::xml_node& window, CPaintManagerUI& pm)
{
    // Fonts without an id take the one after the previous font's.
    int nextId = 0;
    for (pugi::xml_node font : window.children("Font")) {
        TFontInfo info;
        info.name = Wide(font.attribute("name").value());
        info.size = font.attribute("size").as_int(12);
        info.bold = ParseBool(Wide(font.attribute("bold").value()));
        info.underline = ParseBool(Wide(font.attribute("underline").value()));
        info.italic = ParseBool(Wide(font.attribute("italic").value()));
        // An explicit id also moves the counter. Fonts with id 5, then none, then none get 5, 6
        // and 7; a first font without an id gets 0.
        int id = font.attribute("id").as_int(nextId);
        nextId = id + 1;
        pm.AddFont(id, info, ParseBool(Wide(font.attribute("default").value())));
    }
}

namespace {

// Elements deeper than the builder goes are not kept either.
void KeepElement(const pugi::xml_node& node, TMarkupElement& element, int depth)
{
    element.className = Wide(node.name());
    for (pugi::xml_attribute a : node.attributes()) element.attributes.emplace_back(Wide(a.name()), Wide(a.value()));
    // The root is kept at depth -1, so its children start at 0. A node at depth kMaxControlNesting
    // - 1 (63) keeps its attributes but not its children.
    if (depth + 1 >= kMaxControlNesting) return;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        KeepElement(child, element.children.emplace_back(), depth + 1);
    }
}

}  // namespace

bool CMarkup::Load(const std::string& utf8)
{
    // Both are cleared first, so a failed load leaves the markup invalid instead of keeping the
    // earlier markup.
    m_document.reset();
    m_root.reset();
    if (utf8.size() > kMaxSkinFileSize) return false;
    auto document = std::make_shared<pugi::xml_document>();
    pugi::xml_parse_result result = document->load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
    // Text that parses but holds no element, such as a lone comment, is refused.
    if (!result || !document->document_element()) return false;
    auto root = std::make_shared<TMarkupElement>();
    // A <Window>'s own children start at depth 0, as the controls of any other root do.
    KeepElement(document->document_element(), *root, -1);
    // Kept only after both steps succeed. The pugixml document stays alive because ApplyWindow
    // reads the <Window> node from it.
    m_document = std::move(document);
    m_root = std::move(root);
    return true;
}

CControlUI* CDialogBuilder::Create(const CDuiString& xml, const wchar_t*, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI* parent)
{
    // The first character that is not a space, tab or line break decides: '<' means markup, and
    // anything else (an empty string too) is a file name.
    std::size_t first = xml.find_first_not_of(L" \t\r\n");
    if (first != CDuiString::npos && xml[first] == L'<') {
        if (!m_markup.Load(WideToUtf8(xml))) return nullptr;
    } else {
        // A window's own package wins over the program's resource package. With no manager, the
        // program's package is read.
        std::shared_ptr<CSkinPackage> package =
            manager != nullptr && manager->GetPackage() ? manager->GetPackage() : CPaintManagerUI::GetResourcePackage();
        // A file named without a folder is a layout of the skin path (sub-layouts, row
        // templates); the package root is looked at when it is not there.
        std::optional<std::string> bytes;
        // Names without '/' are first tried with the skin path put in front as is; a name using
        // backslashes has no '/' and goes this way too.
        if (xml.find(L'/') == CDuiString::npos && !CPaintManagerUI::GetSkinPath().empty())
            bytes = package->ReadFile(CPaintManagerUI::GetSkinPath() + xml);
        if (!bytes) bytes = package->ReadFile(xml);
        // When no file is read, Load is never called, so markup kept from an earlier call stays
        // valid.
        if (!bytes || !m_markup.Load(*bytes)) return nullptr;
    }
    return Create(callback, manager, parent);
}

CControlUI* CDialogBuilder::Create(IDialogBuilderCallback* callback, CPaintManagerUI* manager, CControlUI* parent)
{
    if (!m_markup.IsValid()) return nullptr;
    m_callback = callback;
    m_manager = manager;
    const TMarkupElement& root = *m_markup.Root();
    if (root.className != L"Window") {
        CControlUI* built = BuildOne(root, 0);
        if (built == nullptr || parent == nullptr) return built;
        // If the parent is not a container, or its container refuses the control, the whole built
        // tree is deleted and null is returned, so the caller never gets an unattached tree.
        auto* container = static_cast<CContainerUI*>(parent->GetInterface(L"Container"));
        if (container != nullptr && container->Add(built)) return built;
        delete built;
        return nullptr;
    }
    // Settings, fonts and default lists reach the manager before any control is built, so
    // ApplyAttributes finds the defaults.
    ApplyWindow(m_markup.Document()->document_element());
    for (const TMarkupElement& child : root.children) {
        if (child.className == L"Font" || child.className == L"Default") continue;
        // The first child that builds and that the parent accepts is the result; later children
        // are never built. A refused child is deleted and the next one is tried.
        if (CControlUI* built = BuildOne(child, 0)) {
            if (parent == nullptr) return built;
            auto* container = static_cast<CContainerUI*>(parent->GetInterface(L"Container"));
            if (container != nullptr && container->Add(built)) return built;
            delete built;
        }
    }
    return nullptr;
}

void CDialogBuilder::ApplyWindow(const pugi::xml_node& window)
{
    if (m_manager == nullptr) return;
    for (pugi::xml_attribute a : window.attributes()) {
        std::string_view name = a.name();
        CDuiString value = Wide(a.value());
        if (name == "size") {
            SIZE sz = ParseSize(value);
            m_manager->SetInitSize(sz.cx, sz.cy);
        } else if (name == "caption") m_manager->SetCaptionRect(ParseRect(value));
        else if (name == "sizebox") m_manager->SetSizeBox(ParseRect(value));
        else if (name == "roundcorner") {
            SIZE sz = ParseSize(value);
            m_manager->SetRoundCorner(sz.cx, sz.cy);
        } else if (name == "mininfo") {
            SIZE sz = ParseSize(value);
            m_manager->SetMinInfo(sz.cx, sz.cy);
        } else if (name == "maxinfo") {
            SIZE sz = ParseSize(value);
            m_manager->SetMaxInfo(sz.cx, sz.cy);
        } else {
            // Every other attribute, unknown names included, goes to the window's shadow.
            m_manager->GetShadow().SetAttribute(name, value);
        }
    }
    ApplyFontList(window, *m_manager);
    for (pugi::xml_node def : window.children("Default"))
        m_manager->AddDefaultAttributeList(Wide(def.attribute("name").value()), Wide(def.attribute("value").value()));
}

CControlUI* CDialogBuilder::BuildChildren(const TMarkupElement& element, CControlUI* parent, int depth)
{
    // A parent that is not a container gets none of its children; they are not even built.
    auto* container = static_cast<CContainerUI*>(parent->GetInterface(L"Container"));
    if (container == nullptr) return nullptr;
    CControlUI* firstBuilt = nullptr;
    for (const TMarkupElement& child : element.children) {
        CControlUI* control = BuildOne(child, depth);
        if (control == nullptr) continue;
        if (!container->Add(control)) {
            delete control;
            continue;
        }
        if (firstBuilt == nullptr) firstBuilt = control;
    }
    return firstBuilt;
}

CControlUI* CDialogBuilder::BuildOne(const TMarkupElement& element, int depth)
{
    // Together with KeepElement's cut, this leaves at most kMaxControlNesting levels of controls:
    // depths 0 to 63.
    if (depth >= kMaxControlNesting) return nullptr;
    // Library classes come first, so the callback is asked only for other names.
    CControlUI* control = CreateBuiltinControl(element.className);
    if (control == nullptr && m_callback != nullptr) control = m_callback->CreateControl(element.className.c_str());
    // Nothing was made: the element is skipped along with its whole subtree.
    if (control == nullptr) return nullptr;
    // Children first, so that attributes such as a tab's selectedid find their pages.
    if (!element.children.empty()) BuildChildren(element, control, depth + 1);
    ApplyAttributes(element, *control);
    return control;
}

void CDialogBuilder::ApplyAttributes(const TMarkupElement& element, CControlUI& control)
{
    if (m_manager != nullptr) {
        CDuiString defaults = m_manager->GetDefaultAttributeList(element.className);
        // Defaults go first, so the element's own attributes below override them. A Button default
        // height of 32 with height="40" on the element ends at 40.
        if (!defaults.empty()) control.ApplyAttributeList(ResolveTextMarkers(defaults));
    }
    // Language markers are resolved at every build, so that rows made from kept markup
    // after a language change speak the new language.
    for (const auto& [name, value] : element.attributes)
        control.SetAttribute(name, HasTextMarker(value) ? ResolveTextMarkers(value) : value);
}

CControlUI* CDialogBuilder::CreateShell(CPaintManagerUI* manager)
{
    if (!m_markup.IsValid() || m_markup.Root()->className == L"Window") return nullptr;
    // Library classes only. The callback is not asked, and the root's children are not built.
    CControlUI* shell = CreateBuiltinControl(m_markup.Root()->className);
    if (shell != nullptr) DressShell(*shell, manager);
    return shell;
}

bool CDialogBuilder::DressShell(CControlUI& shell, CPaintManagerUI* manager)
{
    if (!m_markup.IsValid() || m_markup.Root()->className == L"Window") return false;
    // The callback is cleared and the manager replaced. The given manager's default lists apply;
    // with null, only the element's own attributes are set.
    m_callback = nullptr;
    m_manager = manager;
    ApplyAttributes(*m_markup.Root(), shell);
    return true;
}

}  // namespace DuiLib
