// A render engine for tests: installs itself while it lives and records every drawing call
// (what, where, which text or image, colour, style), so that painting code is tested
// headless through what it asks to draw.
#pragma once

#include <string>
#include <vector>

#include "platform/bitmap/bitmap.h"
#include "platform/duilib/controls/render_engine.h"

namespace DuiLib::test {

struct TRenderCall {
    std::wstring what;  // "text", "html", "image", "bitmap", "color", "line"
    RECT rc;
    std::wstring text;  // the text, or the image string
    DWORD color = 0;
    UINT style = 0;
    int font = 0;
    int size = 0;    // line width
    RECT part;       // bitmap part
    bool alpha = false;
};

class CRenderRecorder : public IRenderEngine {
public:
    CRenderRecorder() : m_previous(GetRenderEngine()) { SetRenderEngine(this); }
    ~CRenderRecorder() override { SetRenderEngine(m_previous); }
    CRenderRecorder(const CRenderRecorder&) = delete;
    CRenderRecorder& operator=(const CRenderRecorder&) = delete;

    void DrawText(HDC, CPaintManagerUI*, const RECT& rc, std::wstring_view text, DWORD color, int font, UINT style,
                  bool html) override
    {
        TRenderCall call = Call(html ? L"html" : L"text", rc);
        call.text = text;
        call.color = color;
        call.style = style;
        call.font = font;
        calls.push_back(call);
    }
    bool DrawImageString(HDC, CPaintManagerUI*, const RECT& rcItem, const RECT&, std::wstring_view image) override
    {
        TRenderCall call = Call(L"image", rcItem);
        call.text = image;
        calls.push_back(call);
        return true;
    }
    void DrawImage(HDC, const Bitmap& bitmap, const RECT& rc, const RECT&, const RECT& part, bool alpha,
                   std::uint8_t) override
    {
        TRenderCall call = Call(L"bitmap", rc);
        call.part = part;
        call.alpha = alpha;
        call.size = bitmap.Width();
        calls.push_back(call);
    }
    void DrawColor(HDC, const RECT& rc, DWORD color) override
    {
        TRenderCall call = Call(L"color", rc);
        call.color = color;
        calls.push_back(call);
    }
    void DrawLine(HDC, const RECT& rc, int size, DWORD color) override
    {
        TRenderCall call = Call(L"line", rc);
        call.color = color;
        call.size = size;
        calls.push_back(call);
    }

    // The calls of one kind, in order.
    std::vector<TRenderCall> Of(const std::wstring& what) const
    {
        std::vector<TRenderCall> found;
        for (const TRenderCall& c : calls)
            if (c.what == what) found.push_back(c);
        return found;
    }

    std::vector<TRenderCall> calls;

private:
    static TRenderCall Call(const wchar_t* what, const RECT& rc)
    {
        TRenderCall call;
        call.what = what;
        call.rc = rc;
        return call;
    }

    IRenderEngine* m_previous;
};

}  // namespace DuiLib::test
