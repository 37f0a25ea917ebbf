// A render engine for tests: installs itself while it lives and records every drawing call
// (what, where, which text or image, colour, style, and the clip in force), so that painting
// code is tested headless through what it asks to draw.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/bitmap/bitmap.h"
#include "platform/duilib/controls/control.h"
#include "platform/duilib/controls/render_engine.h"
#include "platform/duilib/core/display_backend.h"

namespace DuiLib::test {

struct TRenderCall {
    std::wstring what;  // "text", "html", "image", "bitmap", "color", "line", "control"
    RECT rc;
    std::wstring text;  // the text, or the image string, or the control's name
    DWORD color = 0;
    UINT style = 0;
    int font = 0;
    int size = 0;    // line width
    RECT part;       // bitmap part
    bool alpha = false;
    bool clipped = false;  // whether clip holds: the intersection of the clips pushed
    RECT clip;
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
    void PushClip(HDC, const RECT& rc) override
    {
        m_clips.push_back(m_clips.empty() ? CDuiRect(rc) : m_clips.back().Intersect(rc));
    }
    void PopClip(HDC) override { m_clips.pop_back(); }

    // The calls of one kind, in order.
    std::vector<TRenderCall> Of(const std::wstring& what) const
    {
        std::vector<TRenderCall> found;
        for (const TRenderCall& c : calls)
            if (c.what == what) found.push_back(c);
        return found;
    }
    // Clips pushed and not yet popped.
    std::size_t OpenClips() const { return m_clips.size(); }

    // Where a call can leave ink: its rectangle (a line's with the line's width) cut by the
    // clip in force; empty when the clip hides it all.
    static CDuiRect Visible(const TRenderCall& call)
    {
        CDuiRect ink(std::min(call.rc.left, call.rc.right), std::min(call.rc.top, call.rc.bottom),
                     std::max(call.rc.left, call.rc.right), std::max(call.rc.top, call.rc.bottom));
        if (call.what == L"line") {
            ink.right += call.size;
            ink.bottom += call.size;
        }
        return call.clipped ? ink.Intersect(call.clip) : ink;
    }

    std::vector<TRenderCall> calls;

protected:
    TRenderCall Call(const wchar_t* what, const RECT& rc) const
    {
        TRenderCall call;
        call.what = what;
        call.rc = rc;
        call.clipped = !m_clips.empty();
        if (call.clipped) call.clip = m_clips.back();
        return call;
    }

private:
    IRenderEngine* m_previous;
    std::vector<CDuiRect> m_clips;
};

// Records the painting of the controls themselves as well (background, images, text and
// border, which the backend paints in one go) as "control" calls on each control's
// rectangle. Controls paint only onto a device context: tests pass Dc().
class CPaintRecorder : public CRenderRecorder, public IControlPainter {
public:
    CPaintRecorder() : m_previousPainter(GetControlPainter()) { SetControlPainter(this); }
    ~CPaintRecorder() override { SetControlPainter(m_previousPainter); }
    CPaintRecorder(const CPaintRecorder&) = delete;
    CPaintRecorder& operator=(const CPaintRecorder&) = delete;

    void PaintControl(HDC, CControlUI* control) override
    {
        TRenderCall call = Call(L"control", control->GetPos());
        call.text = control->GetName();
        calls.push_back(call);
    }
    // A stand-in device context, never drawn on.
    static HDC Dc() { return reinterpret_cast<HDC>(&s_dc); }

private:
    static inline int s_dc = 0;
    IControlPainter* m_previousPainter;
};

}  // namespace DuiLib::test
