#include "ui/panels/layout_texts.h"

#include "foundation/language/language_text.h"
#include "platform/duilib/controls/control.h"

void ApplyLayoutTexts(DuiLib::CControlUI& root, const std::wstring& section)
{
    root.ForEachControl([&section](DuiLib::CControlUI* control) {
        // Only controls that show a text in the layout are looked up.
        if (control->GetName().empty() || control->GetText().empty()) return;
        std::wstring text = LoadLangString(control->GetName(), section);
        if (!text.empty()) control->SetText(text);
    });
}
