// The pop-up windows that show the tracking tooltips on screen: a small undecorated window
// that never takes the focus, with the title (and information icon) above the text.
#pragma once

#include <gtk/gtk.h>

#include <unordered_map>

#include "platform/duilib/core/tracking_tooltip.h"

namespace DuiLib {

class CGtkTrackingToolTips {
public:
    CGtkTrackingToolTips() = default;
    ~CGtkTrackingToolTips();
    CGtkTrackingToolTips(const CGtkTrackingToolTips&) = delete;
    CGtkTrackingToolTips& operator=(const CGtkTrackingToolTips&) = delete;

    void Update(const CTrackingToolTip* tip);
    void Remove(const CTrackingToolTip* tip);
    // The pop-up of the tip, or null while it has none.
    GtkWidget* WindowOf(const CTrackingToolTip* tip) const;

private:
    struct Popup {
        GtkWidget* window;
        GtkWidget* title;
        GtkWidget* icon;
        GtkWidget* text;
    };
    std::unordered_map<const CTrackingToolTip*, Popup> m_popups;
};

}  // namespace DuiLib
