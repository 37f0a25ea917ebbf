/*
 * Keeps one process-wide list of localized attribute values, each with its control name and
 * attribute kind. LoadLanguage appends to the list and ReloadText replays it to the registered
 * target. ResetTextMap empties it, so it is called before loading another language; otherwise
 * entries from both loads pile up and are all replayed.
 */
#include "platform/duilib/core/skin_manager.h"

#include <pugixml.hpp>

#include <vector>

#include "platform/text/utf.h"
#include "platform/duilib/controls/attribute_values.h"
#include "platform/duilib/core/dialog_builder.h"
#include "platform/duilib/core/paint_manager.h"
#include "platform/duilib/core/text_markers.h"

namespace DuiLib {

namespace {

struct LocalizedText {
    CDuiString name;
    CDuiString text;
    // Index into kLocalizedAttributes, so 0 is "text" and 9 is "disabledimage".
    int kind;
};

struct SkinTexts {
    IReloadControlText* target = nullptr;
    std::vector<LocalizedText> texts;
};

SkinTexts& State()
{
    // A function-local static, built on first use and shared by every CSkinManager call.
    static SkinTexts state;
    return state;
}

// The attributes that carry language-dependent values, in the order of their kinds.
constexpr const char* kLocalizedAttributes[] = {"text",   "tooltip",     "tipvalue",    "pos",         "width",
                                                "height", "normalimage", "hotimage",    "pushedimage", "disabledimage"};

bool LoadMarkup(const CDuiString& file, CPaintManagerUI* pm, CMarkup& markup)
{
    // A paint manager's own package wins; otherwise the global resource package is used.
    // LoadLanguage passes null, so it always reads the global one.
    std::shared_ptr<CSkinPackage> package =
        pm != nullptr && pm->GetPackage() ? pm->GetPackage() : CPaintManagerUI::GetResourcePackage();
    std::optional<std::string> bytes = package->ReadFile(CPaintManagerUI::GetSkinPath() + file);
    return bytes && markup.Load(*bytes);
}

}  // namespace

void CSkinManager::SetTextReloadInterface(IReloadControlText* target) { State().target = target; }

bool CSkinManager::LoadLanguage(const CDuiString& layoutFile)
{
    CMarkup markup;
    if (!LoadMarkup(layoutFile, nullptr, markup)) return false;
    // The XPath selects elements at any depth that carry a name attribute; unnamed controls cannot
    // be re-texted by name, so they are skipped.
    for (const pugi::xpath_node& hit : markup.Document()->select_nodes("//*[@name]")) {
        pugi::xml_node node = hit.node();
        CDuiString name = Utf8ToWide(node.attribute("name").value());
        for (int kind = 0; kind < static_cast<int>(std::size(kLocalizedAttributes)); ++kind) {
            pugi::xml_attribute a = node.attribute(kLocalizedAttributes[kind]);
            // Markers are resolved now, in the current language. For example, a node with both
            // text and tooltip yields two entries, of kinds 0 and 1.
            if (a) State().texts.push_back(LocalizedText{name, ResolveTextMarkers(Utf8ToWide(a.value())), kind});
        }
    }
    return true;
}

void CSkinManager::ReloadText()
{
    SkinTexts& state = State();
    // Without a target nothing is sent, but the collected texts are kept for a later call.
    if (state.target == nullptr) return;
    for (const LocalizedText& t : state.texts) state.target->ReloadControlText(t.name, t.text, t.kind);
}

void CSkinManager::ResetTextMap() { State().texts.clear(); }

bool CSkinManager::ReloadFont(const CDuiString& file, CPaintManagerUI* pm)
{
    CMarkup markup;
    // A null manager fails before any file is read, because the fonts need a window to go to.
    if (pm == nullptr || !LoadMarkup(file, pm, markup)) return false;
    ApplyFontList(markup.Document()->document_element(), *pm);
    // Marks the window for update so controls are measured and drawn again with the new fonts.
    pm->NeedUpdate();
    return true;
}

}  // namespace DuiLib
